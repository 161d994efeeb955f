// libcurl, loaded on the first transfer instead of at start-up: most sessions never download by
// URL, and linking it would map libcurl and its TLS, SSH, LDAP and Kerberos libraries, fifteen in
// all, into every start.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace util {

// The libcurl functions the fetch thread calls.
struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    void (*free)(void*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int* running_handles);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms, int* numfds);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int* msgs_in_queue);
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char* part, unsigned int flags);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char** part, unsigned int flags);
    void (*url_cleanup)(CURLU*);
    const char* (*url_strerror)(CURLUcode);
};

// libcurl, loaded and initialised on the first call (from any thread) and kept for the life of
// the process; or why it cannot be loaded.
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace util
