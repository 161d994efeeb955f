// Reading a view's cookies through WebKit's cookie manager, as libsoup's cookie records.
#include "shell/cookies.h"

#include <libsoup/soup.h>

#include <memory>

#include "shell/gobject.h"
#include "util/guarded.h"

namespace shell {
namespace {

util::HttpCookie from_soup(SoupCookie* cookie) {
    util::HttpCookie read;
    read.name = soup_cookie_get_name(cookie);
    read.value = soup_cookie_get_value(cookie);
    read.domain = soup_cookie_get_domain(cookie);
    if (const char* path = soup_cookie_get_path(cookie)) read.path = path;
    read.secure = soup_cookie_get_secure(cookie);
    read.http_only = soup_cookie_get_http_only(cookie);
#if SOUP_CHECK_VERSION(3, 0, 0)
    if (GDateTime* expires = soup_cookie_get_expires(cookie)) read.expires = g_date_time_to_unix(expires);
#else
    if (SoupDate* expires = soup_cookie_get_expires(cookie)) read.expires = soup_date_to_time_t(expires);
#endif
    switch (soup_cookie_get_same_site_policy(cookie)) {
        case SOUP_SAME_SITE_POLICY_STRICT:
            read.same_site = util::SameSite::Strict;
            break;
        case SOUP_SAME_SITE_POLICY_LAX:
            read.same_site = util::SameSite::Lax;
            break;
        default:
            read.same_site = util::SameSite::None;
    }
    return read;
}

// The registrable domain by the public suffix list the engine's network library uses for the same
// rule; a host without one (an IP address, "localhost") is its own site.
std::string site_of(std::string_view host) {
    const std::string name(host);
    const char* base = soup_tld_get_base_domain(name.c_str(), nullptr);
    return base ? std::string(base) : name;
}

// What a read hands on: the request's cookies as SameSite allows them.
struct PendingRead {
    std::string url;
    std::string page_origin;
    CookiesRead done;
};

void on_cookie_manager_cookies_read(GObject* manager, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
    g_autoptr(GError) error = nullptr;
    GList* cookies = read_engine_cookies_finish(manager, result, &error);
    if (error) util::warn("reading the page's cookies failed", error->message);
    std::vector<util::HttpCookie> read;
    util::guarded("reading the page's cookies failed", [&] {
        for (GList* item = cookies; item; item = item->next)
            read.push_back(from_soup(static_cast<SoupCookie*>(item->data)));
    });
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    util::guarded("handing over the page's cookies failed", [&] {
        pending->done(util::cookies_for_page_request(std::move(read), pending->url, pending->page_origin, site_of));
    });
}

}  // namespace

void read_view_cookies(WebKitWebView* view, const std::string& url, const std::string& page_origin, CookiesRead done) {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view);
    WebKitCookieManager* manager = data ? webkit_website_data_manager_get_cookie_manager(data) : nullptr;
    if (!manager) return done({});
    // Every cookie where the engine can: a fetch of `url` may be redirected to other hosts, and
    // each hop must carry the cookies of its own host (the fetch keeps each cookie to where it
    // belongs).
    read_engine_cookies(manager, url, nullptr, on_cookie_manager_cookies_read,
                        new PendingRead{url, page_origin, std::move(done)});
}

void read_engine_cookies(WebKitCookieManager* manager, const std::string& uri, GCancellable* cancellable,
                         GAsyncReadyCallback callback, gpointer data) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    (void)uri;
    webkit_cookie_manager_get_all_cookies(manager, cancellable, callback, data);
#else
    webkit_cookie_manager_get_cookies(manager, uri.c_str(), cancellable, callback, data);
#endif
}

GList* read_engine_cookies_finish(GObject* manager, GAsyncResult* result, GError** error) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    return webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, error);
#else
    return webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, error);
#endif
}

}  // namespace shell
