// The app's own origin: relative start locations are served from embedded assets.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace shell {

// An absolute address stays as it is; a relative path names an embedded asset of the app's
// own origin ("index.html" stands for its root).
std::string resolve_app_location(const std::string& url);

// Serves the app's origin in this context: embedded files, or a page saying there is none.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace shell
