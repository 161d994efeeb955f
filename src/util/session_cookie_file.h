// The file that keeps the app's own site's cookies without an expiry across restarts: which of
// them belong to the site, the lines they are written as, and what a damaged file still gives.
//
// The engine keeps only cookies with an expiry in its own file, so a site whose sign-in cookie
// has none (a PHP or Java session, many self-hosted tools) would sign the user out at every
// start. Lines are those of the engine's cookie file (cookies.txt) with 0 for the expiry.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/http_cookie.h"

namespace util {

struct SessionCookie {
    std::string domain;  // a leading "." means the domain and its subdomains; else that host alone
    std::string path = "/";
    std::string name;
    std::string value;
    bool secure = false;
    bool http_only = false;
    SameSite same_site = SameSite::Lax;

    bool operator==(const SessionCookie&) const = default;
};

// Whether a cookie of `domain` belongs to the site `host` (lower-case, as util::uri_origin gives
// it): one for that host alone, or for the host or a domain the host is in (".example.com" for
// "app.example.com"). Never one for another host, a subdomain of the host, a single label such as
// ".com", or a part of an IP address.
bool is_site_cookie(std::string_view domain, std::string_view host);

// The file's text: a header naming it, then one line per cookie. A cookie that no line can hold
// (a tab or a line break in a field, bytes that are not UTF-8, a path without its leading "/") is
// left out, so that everything written reads back.
std::string encode_session_cookies(std::span<const SessionCookie> cookies);

struct SessionCookiesRead {
    std::vector<SessionCookie> cookies;  // of every complete line that reads, in their order
    bool damaged = false;                // a NUL byte, a line that does not read, a cut last line
};

SessionCookiesRead decode_session_cookies(std::string_view bytes);

// The cookies of the file; none when it is missing or cannot be read. A damaged file gives the
// cookies it still holds and is moved aside (util::move_damaged_file_aside), with a warning.
std::vector<SessionCookie> read_session_cookie_file(const std::filesystem::path& file);

// Replaces the file whole with `text`, readable by its owner alone: it holds sign-ins.
std::expected<void, std::string> write_session_cookie_file(const std::filesystem::path& file, std::string_view text);

}  // namespace util
