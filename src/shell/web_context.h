// The application's one web context: every window's view is made against it, so they share one
// network process, one cookie jar and one cache over the data directory.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/gobject.h"
#include "shell/page_requests.h"

namespace shell {

// Website data (local storage, IndexedDB, ...) under `data_directory`, the cache in its
// "cache" folder, the cookies with an expiry in its "cookies" text file (the engine keeps none
// without one: the site's own are kept by session_cookies.h); the app's asset scheme, spelling,
// the notification answers already given and, in test builds, the one accepted certificate.
GPtr<WebKitWebContext> make_web_context(const std::filesystem::path& data_directory, const PageHandlers& handlers);

}  // namespace shell
