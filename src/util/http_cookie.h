// A cookie as a web view holds it, handed to the HTTP client of a download, and which of them a
// request that a page starts may carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

enum class SameSite { None, Lax, Strict };

struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;  // a leading "." means the domain and its subdomains; else that host alone
    std::string path = "/";
    bool secure = false;
    bool http_only = false;
    std::int64_t expires = 0;  // seconds since the epoch; 0 for a session cookie
    SameSite same_site = SameSite::None;
};

// The site of a host: its registrable domain ("example.co.uk" for "a.b.example.co.uk"), lower
// case; an IP address, or a name with no registrable domain ("localhost"), is its own site.
using SiteOf = std::function<std::string(std::string_view host)>;

// The cookies that a GET of `url` started by a page of `page_origin` ("scheme://host[:port]", or
// empty when no page is known) may carry, as the engine decides for a navigation the page starts:
// a Strict cookie only on a same-site request (the same scheme and site as the page) and only for
// the page's own site, so that no redirect takes it to another site; Lax and None cookies always,
// since the download is a top-level GET. Schemes and hosts are compared without regard to case.
std::vector<HttpCookie> cookies_for_page_request(std::vector<HttpCookie> cookies, std::string_view url,
                                                 std::string_view page_origin, const SiteOf& site_of);

}  // namespace util
