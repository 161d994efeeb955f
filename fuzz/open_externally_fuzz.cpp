// The check before a URL goes to the desktop's default application: whatever it lets through is
// http or https with a host and no credentials, or mailto.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "util/admission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const bool allowed = util::may_open_externally(url);
    (void)util::uri_host(url);
    if (!allowed) return 0;
    // A C string is what the launcher gets: it must say the same as the whole text.
    FUZZ_CHECK(url.find('\0') == std::string::npos);
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    FUZZ_CHECK(parsed != nullptr);
    g_autofree char* lower = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
    const std::string scheme = lower;
    FUZZ_CHECK(scheme == "http" || scheme == "https" || scheme == "mailto");
    if (scheme != "mailto") {
        const char* host = g_uri_get_host(parsed);
        FUZZ_CHECK(host && *host);
        FUZZ_CHECK(g_uri_get_userinfo(parsed) == nullptr);
    }
    g_uri_unref(parsed);
    return 0;
}
