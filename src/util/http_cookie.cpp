// SameSite for the app's own requests: the rule the engine applies to a navigation a page starts.
#include "util/http_cookie.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "util/admission.h"

namespace util {
namespace {

std::string lower(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// The scheme and site of an http or https address; nothing for any other.
struct SchemefulSite {
    std::string scheme;
    std::string site;
    bool operator==(const SchemefulSite&) const = default;
};

std::optional<SchemefulSite> schemeful_site(std::string_view uri, const SiteOf& site_of) {
    const auto origin = uri_origin(uri);
    if (!origin) return std::nullopt;
    return SchemefulSite{origin->scheme, lower(site_of(origin->host))};
}

}  // namespace

std::vector<HttpCookie> cookies_for_page_request(std::vector<HttpCookie> cookies, std::string_view url,
                                                 std::string_view page_origin, const SiteOf& site_of) {
    const auto page = schemeful_site(page_origin, site_of);
    const auto request = schemeful_site(url, site_of);
    const bool same_site = page && request && *page == *request;
    std::erase_if(cookies, [&](const HttpCookie& cookie) {
        if (cookie.same_site != SameSite::Strict) return false;
        if (!same_site) return true;
        std::string_view domain = cookie.domain;
        if (domain.starts_with('.')) domain.remove_prefix(1);
        return lower(site_of(domain)) != page->site;
    });
    return cookies;
}

}  // namespace util
