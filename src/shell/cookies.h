// The cookies a web view holds, read for the application's own requests.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "util/http_cookie.h"

namespace shell {

using CookiesRead = std::function<void(std::vector<util::HttpCookie>)>;

// Asks the view's cookie manager for the cookies a fetch of `url` may need on its way (with
// WebKitGTK 2.42 and later every cookie it holds, for the hosts of redirects too; before, those it
// would send with a request for `url`) and hands them to `done` on the main thread; none when
// they cannot be read. Each cookie keeps its domain, path and flags. Main thread only.
void read_view_cookies(WebKitWebView* view, const std::string& url, CookiesRead done);

}  // namespace shell
