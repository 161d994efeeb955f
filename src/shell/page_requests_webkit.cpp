// The engine's context menus and permission requests in the shell's neutral terms.
#include "shell/page_requests_webkit.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "shell/external.h"
#include "shell/gobject.h"
#include "shell/window.h"
#include "util/contract.h"
#include "util/guarded.h"

namespace shell {
namespace {

// Translates the engine's menu items and permission requests into the shell's enums, and carries
// the app's menu choice back into the engine's menu. For a menu, each item's stock action is
// mapped to a MenuEntry and compared with the entries to remove; an action without a counterpart
// gives nullopt, so its item stays. Video and audio share one entry. The added browser item
// carries its address along, and on_action_activate receives it only when the user picks the item.
// Permission requests take a separate path, by their type and then their devices.
std::optional<MenuEntry> entry_of(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            return MenuEntry::OpenLinkInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            return MenuEntry::DownloadLinkedFile;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            return MenuEntry::OpenImageInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            return MenuEntry::DownloadImage;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            return MenuEntry::OpenFrameInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return MenuEntry::OpenMediaInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return MenuEntry::DownloadMedia;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return MenuEntry::InspectElement;
        default:
            return std::nullopt;
    }
}

// The address comes in as the action's parameter, the string that the menu item was built with, so
// the handler needs no state that would have to outlive the menu.
void on_action_activate(GSimpleAction*, GVariant* parameter, gpointer) noexcept {
    const char* uri = parameter ? g_variant_get_string(parameter, nullptr) : nullptr;
    // Checked again there: the menu item only carries what the menu was built with.
    if (uri) open_in_browser(uri);
}

}  // namespace

// Changes the menu in place: removals first, then the new item at the top. With
// OpenMediaInNewWindow in choice.removed, the video item and the audio item both go, since
// entry_of gives that entry for either.
void apply_context_menu_choice(WebKitContextMenu* menu, const ContextMenuChoice& choice, const std::string& link_uri) {
    GList* items = webkit_context_menu_get_items(menu);
    // Gathered first and removed in a second loop, because a removal changes the list that is
    // being walked.
    std::vector<WebKitContextMenuItem*> doomed;
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        const auto entry = entry_of(webkit_context_menu_item_get_stock_action(item));
        if (entry && std::ranges::find(choice.removed, *entry) != choice.removed.end()) doomed.push_back(item);
    }
    for (WebKitContextMenuItem* item : doomed) webkit_context_menu_remove(menu, item);

    if (choice.open_link_in_browser && !link_uri.empty()) {
        // The action's parameter type has to match the string given to the menu item below, or
        // GLib would not activate it with that value.
        auto action = adopt(g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING));
        g_signal_connect(action.get(), "activate", G_CALLBACK(on_action_activate), nullptr);
        webkit_context_menu_prepend(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), contract::kOpenLinkInBrowser,
                                                            g_variant_new_string(link_uri.c_str())));
    }
}

PermissionKind permission_kind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Tested before the audio and video flags, so a screen capture is reported as one whatever
        // those flags say.
        if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::ScreenSharing;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        // The pair comes first: otherwise a request for both devices would be reported as the
        // camera alone, and the microphone would go unmentioned.
        if (audio && video) return PermissionKind::CameraAndMicrophone;
        if (video) return PermissionKind::Camera;
        if (audio) return PermissionKind::Microphone;
    }
    return PermissionKind::Other;
}

namespace {

struct PageRequests {
    const PageHandlers* handlers;
    Window* window;  // null once the view stops answering: a frame's answer may come after
};
using SharedRequests = std::shared_ptr<PageRequests>;

void on_reset_zoom_activate(GSimpleAction*, GVariant*, gpointer window) noexcept {
    util::guarded("resetting the zoom failed", [window] { static_cast<Window*>(window)->zoom(ZoomStep::Reset); });
}

// A page that takes Ctrl+0 for itself leaves the zoom keys no way back: the menu has one.
void offer_zoom_reset(WebKitContextMenu* menu, Window& window) {
    if (window.zoom_percent() == 100) return;
    auto action = adopt(g_simple_action_new("reset-zoom", nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_reset_zoom_activate), &window);
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), contract::kResetZoom, nullptr));
}

gboolean on_view_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                              gpointer data) noexcept {
    const auto* requests = static_cast<const PageRequests*>(data);
    util::guarded("building the context menu failed", [&] {
        const auto& decide = requests->handlers->context_menu;
        if (!decide) return;
        ContextMenuRequest request;
        if (webkit_hit_test_result_context_is_link(hit))
            if (const char* uri = webkit_hit_test_result_get_link_uri(hit)) request.link_uri = uri;
        apply_context_menu_choice(menu, decide(request), request.link_uri);
        offer_zoom_reset(menu, *requests->window);
    });
    return FALSE;
}

// The engine does not say which frame asked. A request needs the user's gesture or the focus in
// the frame that makes it, so the frame that has the focus is the one: followed down from the
// top document through the frames it can reach. A focused frame it cannot reach is of another
// origin. Run in a script world of the app's own, which no page script can change.
constexpr char kFocusedFrameOrigin[] = R"js((() => {
    let view = window;
    for (;;) {
        const focused = view.document.activeElement;
        if (!focused || (focused.localName !== "iframe" && focused.localName !== "frame")) return String(view.origin);
        let inner = null;
        try {
            inner = focused.contentDocument;
        } catch (error) {}
        if (!inner || !inner.defaultView) return "";
        view = inner.defaultView;
    }
})())js";

// A clipboard read holds the page's process until it is answered, so no script can run then to
// find the frame: every frame tells, in the app's script world, where each real gesture of the
// user was (the read needs one, and a frame has the user's activation for a while after its
// own), before the engine can ask. Kept on the content manager, which a window shares with the
// windows its pages open.
constexpr char kGestureWorld[] = "trellin-gesture";
constexpr char kGestureHandler[] = "trellinGesture";
constexpr char kGesturesKey[] = "trellin-gestures";
constexpr char kReportGesture[] = R"js((() => {
    const handler = window.webkit.messageHandlers.trellinGesture;
    const report = (event) => { if (event.isTrusted) handler.postMessage(String(self.origin)); };
    for (const type of ["pointerdown", "keydown"]) window.addEventListener(type, report, true);
})();
//# sourceURL=trellin:///gesture.js
)js";
// How long the engine lets a frame act on the user's gesture (its transient activation).
constexpr gint64 kActivationMicroseconds = 5 * G_USEC_PER_SEC;

// The origins of the gestures that may still count, the last one last.
using Gestures = std::deque<std::pair<std::string, gint64>>;

void on_manager_gesture(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer) noexcept {
    util::guarded("recording a gesture failed", [&] {
        auto* gestures = static_cast<Gestures*>(g_object_get_data(G_OBJECT(manager), kGesturesKey));
        if (!gestures) {
            gestures = new Gestures;
            g_object_set_data_full(G_OBJECT(manager), kGesturesKey, gestures,
                                   [](gpointer data) { delete static_cast<Gestures*>(data); });
        }
        std::string origin;
        if (JSCValue* value = webkit_javascript_result_get_js_value(result); jsc_value_is_string(value)) {
            g_autofree char* text = jsc_value_to_string(value);
            origin = text;
        }
        const gint64 now = g_get_monotonic_time();
        while (!gestures->empty() && now - gestures->front().second > kActivationMicroseconds) gestures->pop_front();
        gestures->emplace_back(std::move(origin), now);
    });
}

void track_gestures(WebKitUserContentManager* manager) {
    if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, kGestureHandler, kGestureWorld))
        return;  // a window's manager that a page's window shares: tracked already
    struct ScriptUnref {
        void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
    };
    std::unique_ptr<WebKitUserScript, ScriptUnref> script(
        webkit_user_script_new_for_world(kReportGesture, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kGestureWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    const std::string signal = std::string("script-message-received::") + kGestureHandler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_manager_gesture), nullptr);
}

// The origin of the last gesture; "" before any, and when a gesture of another origin came so
// shortly before that its frame may still act on it.
std::string gesture_origin(WebKitWebView* view) {
    const auto* gestures = static_cast<const Gestures*>(
        g_object_get_data(G_OBJECT(webkit_web_view_get_user_content_manager(view)), kGesturesKey));
    if (!gestures || gestures->empty()) return {};
    const auto& [last, at] = gestures->back();
    for (const auto& [origin, when] : *gestures)
        if (origin != last && at - when <= kActivationMicroseconds) return {};
    return last;
}

struct PendingPermission {
    SharedRequests requests;
    GPtr<WebKitPermissionRequest> request;
    PermissionKind kind;
};

void decide_permission(const PendingPermission& pending, std::string origin) {
    const auto& decide = pending.requests->handlers->permission;
    Window* window = pending.requests->window;
    if (!decide || !window) return webkit_permission_request_deny(pending.request.get());
    auto shared = std::shared_ptr<WebKitPermissionRequest>(retain(pending.request.get()).release(), g_object_unref);
    decide(*window, {.origin = std::move(origin), .kind = pending.kind, .delegated = false}, [shared](bool allowed) {
        allowed ? webkit_permission_request_allow(shared.get()) : webkit_permission_request_deny(shared.get());
    });
}

void on_focused_frame_origin(GObject* view, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<PendingPermission> pending(static_cast<PendingPermission*>(data));
    util::guarded("answering a permission request failed", [&] {
        g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::string origin;
        if (value && jsc_value_is_string(value)) {
            g_autofree char* text = jsc_value_to_string(value);
            origin = text;
        }
        decide_permission(*pending, std::move(origin));
    });
}

gboolean on_view_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) noexcept {
    const auto& requests = *static_cast<const SharedRequests*>(data);
    const bool asking = util::guarded("answering a permission request failed", false, [&] {
        const PermissionKind kind = permission_kind(request);
        if (!requests->handlers->permission || kind == PermissionKind::Other) return false;
        if (kind == PermissionKind::ClipboardRead) {
            decide_permission({requests, retain(request), kind}, gesture_origin(view));
            return true;
        }
        webkit_web_view_evaluate_javascript(view, kFocusedFrameOrigin, -1, "trellin-permission", nullptr, nullptr,
                                            on_focused_frame_origin,
                                            new PendingPermission{requests, retain(request), kind});
        return true;
    });
    if (!asking) webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void answer_page_requests(WebKitWebView* view, const PageHandlers& handlers, Window& window) {
    track_gestures(webkit_web_view_get_user_content_manager(view));
    auto free_requests = [](gpointer data, GClosure*) { delete static_cast<PageRequests*>(data); };
    g_signal_connect_data(view, "context-menu", G_CALLBACK(on_view_context_menu), new PageRequests{&handlers, &window},
                          free_requests, GConnectFlags{});
    // An answer that comes after the view stopped answering finds no window and refuses.
    auto release_requests = [](gpointer data, GClosure*) {
        auto* requests = static_cast<SharedRequests*>(data);
        (*requests)->window = nullptr;
        delete requests;
    };
    g_signal_connect_data(view, "permission-request", G_CALLBACK(on_view_permission_request),
                          new SharedRequests(std::make_shared<PageRequests>(&handlers, &window)), release_requests,
                          GConnectFlags{});
}

void stop_answering_page_requests(WebKitWebView* view) {
    for (auto handler :
         {reinterpret_cast<gpointer>(on_view_context_menu), reinterpret_cast<gpointer>(on_view_permission_request)})
        g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, handler, nullptr);
}

}  // namespace shell
