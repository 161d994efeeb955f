// Fetching a URL into an open file with libcurl.
#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace util {

struct FetchOptions {
    // A transfer that moves no byte for this long is abandoned, so a stalled server cannot hold
    // a download open for ever.
    std::chrono::seconds stall_limit{60};
};

// GET `url` (http or https only), following redirects, with no cookies, user agent or referrer,
// and stream the body into `fd` as it arrives. An HTTP error status (400 and above) is a failure
// ("HTTP status 404 Not Found"), as is a body cut short. On failure `fd` may hold part of the
// body: the caller discards it.
std::expected<void, std::string> fetch_to_fd(const std::string& url, int fd, const FetchOptions& options = {});

}  // namespace util
