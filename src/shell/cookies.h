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
// they cannot be read. Each cookie keeps its domain, path and flags. The request counts as one
// the page of `page_origin` (the view's committed origin) starts: SameSite=Strict cookies go only
// on a same-site request (see util::cookies_for_page_request). Main thread only.
void read_view_cookies(WebKitWebView* view, const std::string& url, const std::string& page_origin, CookiesRead done);

// The engine's cookies, read asynchronously: with WebKitGTK 2.42 and later every cookie the
// manager holds, before only those it would send with a request for `uri`. `callback` gets the
// list from read_engine_cookies_finish (transfer full: a list of SoupCookie).
void read_engine_cookies(WebKitCookieManager* manager, const std::string& uri, GCancellable* cancellable,
                         GAsyncReadyCallback callback, gpointer data);
GList* read_engine_cookies_finish(GObject* manager, GAsyncResult* result, GError** error);

}  // namespace shell
