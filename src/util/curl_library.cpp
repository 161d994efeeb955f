/*
 * Opens libcurl at run time and hands out one shared table of its functions. load tries the
 * library names in order, and find_all must fill the whole table before global_init, the first
 * call made through it. curl_library keeps the single result, table or error text, in a static
 * that its callers share.
 */
#include "util/curl_library.h"

#include <optional>

#include "util/shared_library.h"

namespace util {
namespace {

// The OpenSSL build is the one the package depends on; the GnuTLS build offers the same
// functions under another name.
constexpr const char* library_names[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};

// After the first missing symbol the && skips the remaining lookups, so on false the later
// pointers are still null and the table must not be used.
bool find_all(void* library, CurlLibrary& curl) {
    bool found = true;
    auto find = [&](const char* name, auto& function) { found = found && find_symbol(library, name, function); };
    find("curl_global_init", curl.global_init);
    find("curl_easy_init", curl.easy_init);
    find("curl_easy_setopt", curl.easy_setopt);
    find("curl_easy_getinfo", curl.easy_getinfo);
    find("curl_easy_cleanup", curl.easy_cleanup);
    find("curl_easy_strerror", curl.easy_strerror);
    find("curl_free", curl.free);
    find("curl_multi_init", curl.multi_init);
    find("curl_multi_add_handle", curl.multi_add_handle);
    find("curl_multi_remove_handle", curl.multi_remove_handle);
    find("curl_multi_perform", curl.multi_perform);
    find("curl_multi_poll", curl.multi_poll);
    find("curl_multi_wakeup", curl.multi_wakeup);
    find("curl_multi_info_read", curl.multi_info_read);
    find("curl_multi_cleanup", curl.multi_cleanup);
    find("curl_url", curl.url);
    find("curl_url_set", curl.url_set);
    find("curl_url_get", curl.url_get);
    find("curl_url_cleanup", curl.url_cleanup);
    find("curl_url_strerror", curl.url_strerror);
    return found;
}

std::expected<CurlLibrary, std::string> load() {
    // The last failure wins: if the first name is too old and the second cannot be opened, the
    // caller reads only the second's loader error.
    std::string why = "not installed";
    for (const char* name : library_names) {
        // Never closed: libcurl's global state lives as long as the process.
        void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            if (const char* error = dlerror()) why = error;
            continue;
        }
        CurlLibrary curl{};
        if (!find_all(library, curl)) {
            why = std::string(name) + " is too old";
            continue;
        }
        // A failed start ends the search without trying the next name; easy_strerror is callable
        // because find_all succeeded.
        if (CURLcode code = curl.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            return std::unexpected(std::string("libcurl cannot start: ") + curl.easy_strerror(code));
        return curl;
    }
    return std::unexpected("libcurl cannot be loaded: " + why);
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
    // A function-local static: loaded once, safely from any thread.
    static const std::expected<CurlLibrary, std::string> loaded = load();
    // A failure is kept too: later calls return the same text without another attempt.
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace util
