// The session cookie file: the site rule, the lines, and reading what a damaged file still holds.
#include "util/session_cookie_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "util/cookie_file.h"
#include "util/damaged_file.h"
#include "util/data_file.h"
#include "util/replace_file.h"
#include "util/warning.h"

namespace util {
namespace {

// Both text lines begin with "#" and the last one is blank, so decode_session_cookies passes over
// the header when it reads the file back.
constexpr std::string_view kHeader =
    "# Session cookies of the app's own site: its cookies without an expiry, kept across restarts.\n"
    "# Written by the app; one cookie a line, as in cookies.txt, with 0 for the expiry.\n\n";
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// No domain contains an IP address: its parts are not domains.
bool is_ip_address(std::string_view host) {
    // A colon can only mean IPv6 here, since hosts come without a port. An empty host would pass
    // the second test, but is_site_cookie has returned before then.
    return host.find(':') != std::string_view::npos ||
           std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string_view same_site_text(SameSite same_site) {
    switch (same_site) {
        case SameSite::None:
            return "None";
        case SameSite::Strict:
            return "Strict";
        case SameSite::Lax:
            break;
    }
    // Placed after the switch so that a value outside the enumerators also gives Lax.
    return "Lax";
}

// Joins eight fields with tabs: domain, subdomain flag, path, secure flag, expiry, name, value,
// same-site. Nothing is escaped or checked here, so encode_session_cookies tests the finished
// line.
std::string cookie_line(const SessionCookie& cookie) {
    std::string line;
    if (cookie.http_only) line += kHttpOnlyPrefix;
    line += cookie.domain;
    line += cookie.domain.starts_with('.') ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path;
    line += cookie.secure ? "\tTRUE\t0\t" : "\tFALSE\t0\t";
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    line += '\t';
    line += same_site_text(cookie.same_site);
    return line;
}

// A line that check_cookie_file kept as a cookie; nothing for one with an expiry, which this
// file never holds.
std::optional<SessionCookie> parse_line(std::string_view line) {
    SessionCookie cookie;
    if (line.starts_with(kHttpOnlyPrefix)) {
        cookie.http_only = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    // Views into `line`; those the loop does not reach stay empty. The loop stops after eight
    // fields, so a ninth would be ignored.
    std::array<std::string_view, 8> fields;
    std::size_t count = 0;
    for (std::size_t start = 0; count < fields.size();) {
        const std::size_t tab = line.find('\t', start);
        fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // Compared as text, so "00" is refused too, as is a line with fewer than five fields. The
    // caller counts the refusal as damage.
    if (fields[4] != "0") return std::nullopt;
    cookie.domain = fields[0];
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    cookie.name = fields[5];
    cookie.value = fields[6];
    // A line of seven fields has no same-site entry and keeps the default, Lax.
    if (count == 8)
        cookie.same_site = fields[7] == "None"     ? SameSite::None
                           : fields[7] == "Strict" ? SameSite::Strict
                                                   : SameSite::Lax;
    return cookie;
}

}  // namespace

bool is_site_cookie(std::string_view domain, std::string_view host) {
    if (domain.empty() || host.empty()) return false;
    if (equal_ignoring_case(domain, host)) return true;
    if (!domain.starts_with('.')) return false;
    domain.remove_prefix(1);
    // Must come before the single-label test: ".localhost" is accepted for "localhost" itself,
    // though not for "app.localhost".
    if (equal_ignoring_case(domain, host)) return true;
    // A domain of one label (".com", ".localhost") is a whole top-level domain, not a site.
    if (domain.find('.') == std::string_view::npos || is_ip_address(host)) return false;
    // For "app.example.com" (15) and "example.com" (11), host[3] must be the dot before the
    // suffix; "badexample.com" has "d" there and fails. The size test comes first because it keeps
    // the index from wrapping below zero.
    return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
           equal_ignoring_case(host.substr(host.size() - domain.size()), domain);
}

std::string encode_session_cookies(std::span<const SessionCookie> cookies) {
    std::string text(kHeader);
    for (const SessionCookie& cookie : cookies) {
        // A domain that starts like a comment would read back as one.
        if (cookie.domain.starts_with('#')) continue;
        std::string line = cookie_line(cookie);
        if (!is_cookie_line(line)) continue;
        text += line;
        text += '\n';
    }
    return text;
}

// Damage is reported from two sources: the check of the whole text, and any line parse_line turns
// down. Either way the cookies that do read are kept.
SessionCookiesRead decode_session_cookies(std::string_view bytes) {
    const CookieFileCheck check = check_cookie_file(bytes);
    SessionCookiesRead read{.cookies = {}, .damaged = check.damaged};
    const std::string_view lines = check.readable;
    for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view line = lines.substr(start, end - start);
        // The prefix is tested first because an HttpOnly cookie line also starts with "#" and
        // would otherwise be dropped as a comment.
        if (!line.starts_with(kHttpOnlyPrefix) && (line.empty() || line.starts_with('#'))) continue;
        if (auto cookie = parse_line(line))
            read.cookies.push_back(std::move(*cookie));
        else
            read.damaged = true;
    }
    return read;
}

std::vector<SessionCookie> read_session_cookie_file(const std::filesystem::path& file) {
    const auto bytes = read_data_file(file.parent_path(), file.filename().string(), kSessionCookieFileKind);
    if (!bytes) return {};
    SessionCookiesRead read = decode_session_cookies(*bytes);
    if (read.damaged) {
        // Set aside rather than mended: the next save writes the file afresh from the engine.
        auto kept = move_damaged_file_aside(file);
        // The cookies are returned whether or not the move succeeded; only the wording differs.
        warn("the session cookie file " + file.string() + " was damaged",
             "kept its " + std::to_string(read.cookies.size()) + " readable cookies; " +
                 (kept ? "the damaged original is kept as " + kept->string() : "left as it is: " + kept.error()));
    }
    // A member of a local is not moved implicitly, so without std::move the vector would be
    // copied.
    return std::move(read.cookies);
}

std::expected<void, std::string> write_session_cookie_file(const std::filesystem::path& file, std::string_view text) {
    // The mode applies from the temporary file's creation, so the cookies are at no moment
    // readable by others.
    return replace_file(file, text, 0600);
}

}  // namespace util
