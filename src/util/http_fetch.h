// Fetching URLs into open files with libcurl: every transfer of the process on one thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "util/http_cookie.h"

namespace util {

struct FetchOptions {
    // A transfer that moves no byte for this long is abandoned, so a stalled server cannot hold
    // a download open for ever.
    std::chrono::seconds stall_limit{60};
    // Sent only where each belongs (its host or domain, path, https for a secure one), on the
    // first request and on every redirect, as a browser would; a redirect to another host does
    // not carry them.
    std::vector<HttpCookie> cookies;
};

using FetchResult = std::expected<void, std::string>;
using FetchDone = std::function<void(FetchResult)>;

// GET `url` (http or https only), following redirects, with no user agent or referrer and no
// cookies but options.cookies, and stream the body into `fd` as it arrives. An HTTP error status
// (400 and above) is a failure ("HTTP status 404 Not Found"), as is a body cut short. On failure
// `fd` may hold part of the body: the caller discards it. `fd` must stay open until `done` has
// run; `done` runs once, on the fetch thread (or at once on the caller's thread for a URL that is
// refused before any transfer, or after shut_down_fetches).
void start_fetch(std::string url, int fd, FetchOptions options, FetchDone done);

// start_fetch, waiting for its end.
FetchResult fetch_to_fd(const std::string& url, int fd, const FetchOptions& options = {});

// Cancels every running transfer (its `done` gets an error) and refuses new ones; returns once
// every `done` has run and the fetch thread has ended. For the end of the process.
void shut_down_fetches();

}  // namespace util
