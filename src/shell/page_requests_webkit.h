// The engine's side of page requests: its context menu and permission requests, translated.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/page_requests.h"

namespace shell {

// Takes out the removed entries and puts "Open Link in Browser" first when asked to.
void apply_context_menu_choice(WebKitContextMenu* menu, const ContextMenuChoice& choice, const std::string& link_uri);

PermissionKind permission_kind(WebKitPermissionRequest* request);

}  // namespace shell
