#include "util/admission.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace util {
namespace {

struct GUriUnref {
    void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

GUriPtr parse(std::string_view text) {
    const std::string copy(text);
    return GUriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
}

}  // namespace

std::expected<void, std::string> admit(const RemoteAccessRule& rule, const BridgeCaller& caller) {
    const auto& labels = rule.window_labels;
    if (std::find(labels.begin(), labels.end(), caller.window_label) == labels.end())
        return std::unexpected("this window may not use the native bridge");
    if (caller.committed_host.empty() || caller.committed_host != rule.host)
        return std::unexpected("pages of this site may not use the native bridge");
    if (!caller.token_matches) return std::unexpected("this page may not use the native bridge");
    return {};
}

std::string uri_host(std::string_view uri) {
    GUriPtr parsed = parse(uri);
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    if (!host) return {};
    std::string lower(host);
    for (char& c : lower) c = g_ascii_tolower(c);
    return lower;
}

std::string uri_origin(std::string_view uri) {
    const std::string copy(uri);
    GUriPtr parsed(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return {};
    std::string scheme = g_uri_get_scheme(parsed.get());
    for (char& c : scheme) c = g_ascii_tolower(c);
    const char* host = g_uri_get_host(parsed.get());
    if ((scheme != "http" && scheme != "https") || !host || !*host) return {};
    std::string origin = scheme + "://";
    for (const char* c = host; *c; ++c) origin += g_ascii_tolower(*c);
    const int port = g_uri_get_port(parsed.get());
    const int default_port = scheme == "https" ? 443 : 80;
    if (port > 0 && port != default_port) origin += ":" + std::to_string(port);
    return origin;
}

bool may_open_externally(std::string_view url) {
    GUriPtr parsed = parse(url);
    if (!parsed) return false;
    const std::string scheme = g_uri_get_scheme(parsed.get());
    if (g_ascii_strcasecmp(scheme.c_str(), "mailto") == 0) return true;
    if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 && g_ascii_strcasecmp(scheme.c_str(), "https") != 0)
        return false;
    const char* host = g_uri_get_host(parsed.get());
    return host && *host && !g_uri_get_userinfo(parsed.get());
}

}  // namespace util
