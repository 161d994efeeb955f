// Fetching URLs into open files with libcurl: every transfer of the process on one thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "util/http_cookie.h"

namespace util {

// The head of the answer whose body a fetch would save: the final one, after redirects.
struct AnswerHead {
    long status = 0;
    std::string content_type;         // as sent, parameters included; "" when absent
    std::string content_disposition;  // as sent; "" when absent
};

// Whether an answer is a page to show rather than a file to keep: an HTML or XHTML document
// that is not sent as an attachment.
bool answer_is_page(const AnswerHead& head);

struct FetchOptions {
    // A transfer that moves no byte for this long is abandoned, so a stalled server cannot hold
    // a download open for ever.
    std::chrono::seconds stall_limit{60};
    // Sent only where each belongs (its host or domain, path, https for a secure one), on the
    // first request and on every redirect, as a browser would: each hop carries the cookies of
    // its own host and none of another's.
    std::vector<HttpCookie> cookies;
    // Called on the fetch thread with the head of a successful (2xx) final answer, before any of
    // its body is written; false ends the fetch there with an error. None: every answer is taken.
    std::function<bool(const AnswerHead&)> accept_answer;
    // Called on the fetch thread, before `done`, with the status of the HTTP error answer (400
    // and above) that ended the fetch. None: the status reaches `done` only as text.
    std::function<void(long status)> error_status;
};

// Whether an error status asks for credentials that this fetch does not have: the server's
// (401) or a proxy's (407) authentication, which the web view may hold for the user.
bool asks_for_credentials(long status);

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
