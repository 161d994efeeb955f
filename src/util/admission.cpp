/*
 * Decides which pages may call the bridge, how a permission request is treated and which URLs may
 * leave for the desktop. Nearly all of it rests on uri_origin, which reduces an http or https URI
 * to scheme, host and port. An origin is then written in two forms: one with the port always
 * present, for comparing with the rule, and the web's form, which drops a default port.
 */
#include "util/admission.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace util {
namespace {

// unique_ptr skips its deleter when it holds null, so a failed parse needs no special care.
struct GUriUnref {
    void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// GLib wants a terminated string, which a string_view doesn't promise, hence the copy. The result
// is null for text that isn't an absolute URI.
GUriPtr parse(std::string_view text) {
    const std::string copy(text);
    return GUriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
}

}  // namespace

// Checks the window, then the site last committed in it, then the calling document, and the first
// failure picks the message. The document needs its own check because a frame of another origin
// can run inside a page whose committed origin matches.
std::expected<void, std::string> admit(const RemoteAccessRule& rule, const BridgeCaller& caller) {
    const auto& labels = rule.window_labels;
    if (std::find(labels.begin(), labels.end(), caller.window_label) == labels.end())
        return std::unexpected("this window may not use the native bridge");
    // Scheme, host and port all count: an app for http://localhost:3000 owes nothing to another
    // server on localhost, nor an https site to a page served over http.
    if (caller.committed_origin.empty() || caller.committed_origin != rule.origin)
        return std::unexpected("pages of this site may not use the native bridge");
    if (!caller.token_matches || !document_of_origin(caller.document_origin, rule.origin))
        return std::unexpected("this page may not use the native bridge");
    return {};
}

bool document_of_origin(std::string_view document_origin, std::string_view rule_origin) {
    // self.origin is an origin and nothing more: a text with a path or a default port written
    // out is not one the engine wrote.
    return !rule_origin.empty() && web_origin(document_origin) == document_origin &&
           uri_origin_text(document_origin) == rule_origin;
}

// Delegation counts only for a web origin other than the app's: an opaque or unknown requester is
// refused even when `delegated` is true.
PermissionVerdict permission_verdict(std::string_view requesting_origin, std::string_view app_origin, bool delegated) {
    const bool web = !requesting_origin.empty() && web_origin(requesting_origin) == requesting_origin;
    if (!web) return PermissionVerdict::Refuse;
    if (!app_origin.empty() && uri_origin_text(requesting_origin) == app_origin) return PermissionVerdict::Ask;
    return delegated ? PermissionVerdict::AskInOwnName : PermissionVerdict::Refuse;
}

// The port is kept apart from the host, so a colon here marks an IPv6 address: "::1" becomes
// "[::1]".
std::string Origin::url_host() const { return host.find(':') == std::string::npos ? host : "[" + host + "]"; }

std::string Origin::text() const { return scheme + "://" + url_host() + ":" + std::to_string(port); }

std::string Origin::web_text() const {
    const int default_port = scheme == "https" ? 443 : 80;
    std::string text = scheme + "://" + url_host();
    if (port != default_port) text.append(":").append(std::to_string(port));
    return text;
}

std::optional<Origin> uri_origin(std::string_view uri) {
    // The parser reads a C string and would stop at the NUL, giving an origin for only part of the
    // text.
    if (uri.find('\0') != std::string_view::npos) return std::nullopt;
    GUriPtr parsed = parse(uri);
    if (!parsed) return std::nullopt;
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    if (!scheme || !host || !*host) return std::nullopt;
    Origin origin;
    for (const char* c = scheme; *c; ++c) origin.scheme += g_ascii_tolower(*c);
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    for (const char* c = host; *c; ++c) origin.host += g_ascii_tolower(*c);
    const int port = g_uri_get_port(parsed.get());
    // GLib reports -1 when the URI names no port; zero takes the default as well.
    origin.port = port > 0 ? port : (origin.scheme == "https" ? 443 : 80);
    return origin;
}

std::string uri_origin_text(std::string_view uri) {
    const auto origin = uri_origin(uri);
    return origin ? origin->text() : std::string();
}

// Unlike uri_origin, takes any scheme as long as the URI has a host.
std::string uri_host(std::string_view uri) {
    GUriPtr parsed = parse(uri);
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    if (!host) return {};
    std::string lower(host);
    for (char& c : lower) c = g_ascii_tolower(c);
    return lower;
}

std::string web_origin(std::string_view uri) {
    const auto origin = uri_origin(uri);
    return origin ? origin->web_text() : std::string();
}

bool may_open_externally(std::string_view url) {
    // The launcher takes a C string: the text checked must be all of the text handed on.
    if (url.find('\0') != std::string_view::npos) return false;
    GUriPtr parsed = parse(url);
    if (!parsed) return false;
    const std::string scheme = g_uri_get_scheme(parsed.get());
    // Accepted before the host check below, since a mailto address has no host.
    if (g_ascii_strcasecmp(scheme.c_str(), "mailto") == 0) return true;
    if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 && g_ascii_strcasecmp(scheme.c_str(), "https") != 0)
        return false;
    const char* host = g_uri_get_host(parsed.get());
    return host && *host && !g_uri_get_userinfo(parsed.get());
}

}  // namespace util
