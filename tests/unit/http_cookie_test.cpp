// The cookies a download a page starts may carry: SameSite as the engine applies it to a
// navigation the page starts.
#include "util/http_cookie.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using util::HttpCookie;
using util::SameSite;

// The last two labels, as the public suffix list gives for the names below; an IP address or a
// single label is its own site.
std::string two_labels(std::string_view host) {
    if (std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ':'; }))
        return std::string(host);
    const auto last = host.rfind('.');
    if (last == std::string_view::npos) return std::string(host);
    // For "app.example.com" the last dot is at 11 and the one before at 3, so the result starts at
    // 4: "example.com". "example.com" has no earlier dot and is returned whole. The leading dot of
    // ".example.com" is found at 0 and dropped.
    const auto before = host.rfind('.', last - 1);
    return std::string(before == std::string_view::npos ? host : host.substr(before + 1));
}

// The other fields are the same for each cookie, so the outcome depends on the domain and SameSite
// alone.
HttpCookie cookie(std::string name, std::string domain, SameSite same_site) {
    return HttpCookie{.name = std::move(name),
                      .value = "v",
                      .domain = std::move(domain),
                      .path = "/",
                      .secure = false,
                      .http_only = false,
                      .expires = 0,
                      .same_site = same_site};
}

// Keeps the order of the cookies, so the expected lists must follow the order of the held ones.
std::vector<std::string> names(const std::vector<HttpCookie>& cookies) {
    std::vector<std::string> out;
    for (const auto& c : cookies) out.push_back(c.name);
    return out;
}

// A Strict cookie has to pass two checks: the request goes to the page's own site, and the cookie
// belongs to that site. From app.example.com to cdn.example.com, "app-strict" passes both and
// "other-strict" fails the second. From app.example.com to files.other.org both are dropped, even
// "other-strict", which belongs to the target. Lax and None cookies of foreign hosts stay in the
// lists, so this step does not match domains against the address.
TEST(HttpCookieTest, StrictCookiesGoOnlyOnSameSiteRequestsForThePagesOwnSite) {
    // Every cookie the engine holds, as a download of any of these addresses is handed them.
    const std::vector<HttpCookie> held = {
        cookie("app-strict", "app.example.com", SameSite::Strict),
        cookie("app-lax", ".example.com", SameSite::Lax),
        cookie("app-none", "app.example.com", SameSite::None),
        cookie("other-strict", "files.other.org", SameSite::Strict),
        cookie("other-lax", ".other.org", SameSite::Lax),
        cookie("other-none", "files.other.org", SameSite::None),
        cookie("ip-strict", "127.0.0.2", SameSite::Strict),
        cookie("ip-lax", "127.0.0.2", SameSite::Lax),
    };
    struct Case {
        const char* what;
        std::string_view page;
        std::string_view url;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"the page's own host",
         "https://app.example.com",
         "https://app.example.com/f",
         {"app-strict", "app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"another host of the same site",
         "https://app.example.com",
         "https://cdn.example.com/f",
         {"app-strict", "app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"the same site in another case",
         "https://App.Example.COM",
         "HTTPS://cdn.EXAMPLE.com/f",
         {"app-strict", "app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"another site",
         "https://app.example.com",
         "https://files.other.org/f",
         {"app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"the same site over another scheme",
         "http://app.example.com",
         "https://app.example.com/f",
         {"app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"an IP address is its own site",
         "http://127.0.0.1:8000",
         "http://127.0.0.2:8000/f",
         {"app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"the same IP address on another port",
         "http://127.0.0.2:8000",
         "http://127.0.0.2:9000/f",
         {"app-lax", "app-none", "other-lax", "other-none", "ip-strict", "ip-lax"}},
        {"no page", "", "https://app.example.com/f", {"app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
        {"a page without an origin",
         "about:blank",
         "https://app.example.com/f",
         {"app-lax", "app-none", "other-lax", "other-none", "ip-lax"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // two_labels stands in for the public suffix lookup. It leaves upper and lower case as
        // they are, so the row with "App.Example.COM" passes because cookies_for_page_request
        // itself ignores case.
        EXPECT_EQ(names(util::cookies_for_page_request(held, c.url, c.page, two_labels)), c.sent);
    }
}

}  // namespace
