// What passes between the script bridge and the application's commands: the one record of a
// page call, its reply, and the pages as tasks see them. Free of GTK, so that the commands can be
// tested without a display.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/guarded.h"
#include "util/http_cookie.h"

namespace shell {

// The application's pages as tasks see them, windows found by their label. Safe to call from
// any thread: the work is posted to the main thread, and dropped when no such window exists any
// more, or no application: a task may hold one after the application has ended.
class ScriptEvaluator {
public:
    virtual ~ScriptEvaluator() = default;
    virtual void evaluate_script(std::string_view window_label, std::string script) = 0;
    // Hands the cookies that the window's web view holds for `url` and the hosts that a fetch of
    // it may be redirected to, each with its domain, path and flags (see read_view_cookies), to
    // `done` later, on the main thread: none when the window is gone. Once the application has
    // ended `done` is dropped unrun, since nothing may start then.
    virtual void read_cookies(std::string_view window_label, std::string url,
                              std::function<void(std::vector<util::HttpCookie>)> done) = 0;
    // Has the window's web view download `url` as one of its own downloads, which the
    // application's engine-download handler takes (see route_engine_downloads): the view's
    // request carries all it holds for the site, its cookies and the HTTP authentication that the
    // user has given it. Nothing happens when the window is gone.
    virtual void download_in_view(std::string_view window_label, std::string url) = 0;
};

// The answer to one page call: resolves the page's Promise with a JSON text or rejects it with
// an error text. Settle it from any thread, once; later attempts are ignored. A reply dropped
// unsettled rejects, so a page never waits for an answer that cannot come.
class Reply {
public:
    using Outcome = std::expected<std::string, std::string>;  // JSON text, or error text
    using Settle = std::function<void(Outcome)>;

    Reply() = default;
    explicit Reply(Settle settle) : settle_(std::move(settle)) {}
    // A moved-from reply is empty for certain (a moved-from std::function need not be), so
    // it can never answer a second time.
    Reply(Reply&& other) noexcept : settle_(std::exchange(other.settle_, nullptr)) {}
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            drop();
            settle_ = std::exchange(other.settle_, nullptr);
        }
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { drop(); }

    void resolve(std::string json) { settle(Outcome(std::move(json))); }
    void reject(std::string message) { settle(std::unexpected(std::move(message))); }

private:
    void settle(Outcome outcome) {
        if (auto settle = std::exchange(settle_, nullptr)) settle(std::move(outcome));
    }
    void drop() noexcept {
        util::guarded("answering a page call failed", [this] { reject("the call ended without an answer"); });
    }

    Settle settle_;
};

// One admitted page call, as the bridge hands it to its operation and "invoke" to its command,
// on the main thread. The window that called goes beside it to the operations that act on the
// window; commands never touch one, so the record carries none and they run without a display.
struct BridgeCall {
    std::string command;  // the command's name, for "invoke"
    // The argument as the page sent it; for "invoke" the JSON text of the argument object, not
    // yet decoded.
    std::string payload;
    std::shared_ptr<ScriptEvaluator> pages;  // the application's pages; safe to outlive it
    Reply reply;
};

}  // namespace shell
