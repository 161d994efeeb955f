// The engine's context menus and permission requests in the shell's neutral terms.
#include "shell/page_requests_webkit.h"

#include <algorithm>

#include "shell/external.h"
#include "shell/gobject.h"
#include "util/admission.h"
#include "util/contract.h"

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

}  // namespace shell
