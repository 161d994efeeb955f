// The engine's context menus and permission requests in the shell's neutral terms.
#include "shell/page_requests_webkit.h"

#include <algorithm>

#include "shell/external.h"
#include "shell/gobject.h"
#include "shell/window.h"
#include "util/admission.h"
#include "util/contract.h"
#include "util/guarded.h"

namespace shell {
namespace {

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

void on_action_activate(GSimpleAction*, GVariant* parameter, gpointer) noexcept {
    const char* uri = parameter ? g_variant_get_string(parameter, nullptr) : nullptr;
    // Checked again there: the menu item only carries what the menu was built with.
    if (uri) open_in_browser(uri);
}

}  // namespace

void apply_context_menu_choice(WebKitContextMenu* menu, const ContextMenuChoice& choice, const std::string& link_uri) {
    GList* items = webkit_context_menu_get_items(menu);
    std::vector<WebKitContextMenuItem*> doomed;
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        const auto entry = entry_of(webkit_context_menu_item_get_stock_action(item));
        if (entry && std::ranges::find(choice.removed, *entry) != choice.removed.end()) doomed.push_back(item);
    }
    for (WebKitContextMenuItem* item : doomed) webkit_context_menu_remove(menu, item);

    if (choice.open_link_in_browser && !link_uri.empty()) {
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
        if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::ScreenSharing;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return PermissionKind::CameraAndMicrophone;
        if (video) return PermissionKind::Camera;
        if (audio) return PermissionKind::Microphone;
    }
    return PermissionKind::Other;
}

namespace {

struct PageRequests {
    const PageHandlers* handlers;
    Window* window;
};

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

gboolean on_view_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) noexcept {
    const auto* requests = static_cast<const PageRequests*>(data);
    const bool asked = util::guarded("answering a permission request failed", false, [&] {
        const auto& decide = requests->handlers->permission;
        const PermissionKind kind = permission_kind(request);
        if (!decide || kind == PermissionKind::Other) return false;
        auto shared = std::shared_ptr<WebKitPermissionRequest>(retain(request).release(), g_object_unref);
        Window& window = *requests->window;
        decide(window, {util::web_origin(window.committed_origin()), kind}, [shared](bool allowed) {
            allowed ? webkit_permission_request_allow(shared.get()) : webkit_permission_request_deny(shared.get());
        });
        return true;
    });
    if (!asked) webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void answer_page_requests(WebKitWebView* view, const PageHandlers& handlers, Window& window) {
    auto free_requests = [](gpointer data, GClosure*) { delete static_cast<PageRequests*>(data); };
    g_signal_connect_data(view, "context-menu", G_CALLBACK(on_view_context_menu), new PageRequests{&handlers, &window},
                          free_requests, GConnectFlags{});
    g_signal_connect_data(view, "permission-request", G_CALLBACK(on_view_permission_request),
                          new PageRequests{&handlers, &window}, free_requests, GConnectFlags{});
}

void stop_answering_page_requests(WebKitWebView* view) {
    for (auto handler :
         {reinterpret_cast<gpointer>(on_view_context_menu), reinterpret_cast<gpointer>(on_view_permission_request)})
        g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, handler, nullptr);
}

}  // namespace shell
