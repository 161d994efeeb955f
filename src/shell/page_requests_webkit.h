// The engine's side of page requests: its context menu and permission requests, translated.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/page_requests.h"

namespace shell {

class Window;

// Takes out the removed entries and puts "Open Link in Browser" first when asked to.
void apply_context_menu_choice(WebKitContextMenu* menu, const ContextMenuChoice& choice, const std::string& link_uri);

PermissionKind permission_kind(WebKitPermissionRequest* request);

// Answers the view's context menus and permission requests with the application's handlers,
// which outlive every view; a permission is asked over `window` for the frame that asked.
void answer_page_requests(WebKitWebView* view, const PageHandlers& handlers, Window& window);
// Before the window goes, which the view may outlive.
void stop_answering_page_requests(WebKitWebView* view);

}  // namespace shell
