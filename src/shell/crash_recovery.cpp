// Web-process crash recovery: the crash budget and the signal handler that applies it.
#include "shell/crash_recovery.h"

#include <memory>

#include "util/guarded.h"

namespace shell {

CrashResponse respond_to_crash(std::deque<CrashClock::time_point>& recent, CrashClock::time_point now) {
    while (!recent.empty() && now - recent.front() >= kCrashWindow) {
        recent.pop_front();
    }
    recent.push_back(now);
    return recent.size() <= kReloadsPerCrashWindow ? CrashResponse::Reload : CrashResponse::ShowErrorPage;
}

namespace {

// The URI is the site's own and ends up inside an attribute, so every character that could
// close the attribute or start markup is written as an entity.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct CrashHistory {
    std::deque<CrashClock::time_point> recent;
};

constexpr char kCrashHistoryKey[] = "trellin-crash-history";

// One history per view, shared by the crashes of its web process and of the network process.
CrashHistory& crash_history(WebKitWebView* view) {
    if (auto* history = static_cast<CrashHistory*>(g_object_get_data(G_OBJECT(view), kCrashHistoryKey)))
        return *history;
    auto* history = new CrashHistory;
    g_object_set_data_full(G_OBJECT(view), kCrashHistoryKey, history,
                           [](gpointer data) { delete static_cast<CrashHistory*>(data); });
    return *history;
}

void recover(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string page_uri = uri ? uri : "";
    if (respond_to_crash(crash_history(view).recent, CrashClock::now()) == CrashResponse::Reload) {
        // A page with unsaved work is asked first: the reload runs its beforeunload handler.
        webkit_web_view_reload(view);
        return;
    }
    const std::string html = crash_error_page(page_uri);
    webkit_web_view_load_alternate_html(view, html.c_str(), page_uri.empty() ? "about:blank" : page_uri.c_str(),
                                        nullptr);
}

void on_web_view_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer) noexcept {
    util::guarded("recovering from a web-process crash failed", [&] {
        // Our own code ending the process is not a crash, and reloading would undo it.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
            return;
        }
        recover(view);
    });
}

}  // namespace

std::string crash_error_page(std::string_view uri) {
    const std::string target = escape_html(uri);
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>The page stopped working</title>
<style>
body { font: 15px system-ui, sans-serif; color: #333; display: flex; align-items: center;
       justify-content: center; height: 100vh; margin: 0; }
main { max-width: 28em; text-align: center; }
a.reload { display: inline-block; margin-top: 1em; padding: .5em 1.4em; border-radius: 6px;
           background: #1c7885; color: #fff; text-decoration: none; }
</style></head>
<body><main>
<h1>The page stopped working</h1>
<p>Its web process ended unexpectedly several times within a minute.</p>
<a class="reload" id="reload" href=")" +
           target + R"(">Reload</a>
</main></body></html>
)";
}

void recover_from_web_process_crashes(WebKitWebView* view) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_view_web_process_terminated), nullptr);
}

void recover_from_network_process_crash(WebKitWebView* view) {
    util::guarded("recovering from a network-process crash failed", [view] { recover(view); });
}

}  // namespace shell
