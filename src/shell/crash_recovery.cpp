// Web-process crash recovery: the crash budget and the signal handler that applies it; the error
// page is the one a failed load shows (load_failure.h).
#include "shell/crash_recovery.h"

#include <memory>
#include <string>

#include "shell/load_failure.h"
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
    show_crash_error_page(view, page_uri);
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

void recover_from_web_process_crashes(WebKitWebView* view) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_view_web_process_terminated), nullptr);
}

void recover_from_network_process_crash(WebKitWebView* view) {
    util::guarded("recovering from a network-process crash failed", [view] { recover(view); });
}

}  // namespace shell
