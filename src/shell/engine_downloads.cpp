// WebKit writes into a private directory inside the download directory; only a finished file is
// linked into place, exclusively and under a free name, so nothing partial is ever visible.
#include "shell/engine_downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "shell/gobject.h"
#include "util/download_message.h"
#include "util/download_target.h"
#include "util/free_name.h"
#include "util/unique_fd.h"

namespace shell {
namespace {

using util::DownloadMessageKind;

constexpr char kStateKey[] = "trellin-engine-download";

struct ViewWatch {
    WebKitWebView* view;  // compared only, never used: the context may outlive it
    ScriptEvaluator* app;
};

// What one engine download needs between its signals.
struct EngineDownload {
    ScriptEvaluator* app = nullptr;
    bool page_owned = false;  // a blob: or data: URL, left to the page scripts
    bool failed = false;
    util::DownloadTarget target;
    std::filesystem::path staging_dir;  // private to this download; removed with it

    ~EngineDownload() {
        std::error_code ignored;
        if (!staging_dir.empty()) std::filesystem::remove_all(staging_dir, ignored);
    }
};

void free_engine_download(gpointer state) { delete static_cast<EngineDownload*>(state); }

EngineDownload* state_of(WebKitDownload* download) {
    return static_cast<EngineDownload*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

bool is_page_owned(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string_view text = uri ? uri : "";
    return text.starts_with("blob:") || text.starts_with("data:");
}

void fail(EngineDownload& state, WebKitDownload* download) {
    state.failed = true;
    util::show_download_toast(*state.app, DownloadMessageKind::Failure);
    webkit_download_cancel(download);
}

void set_destination(WebKitDownload* download, const std::filesystem::path& file) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
    webkit_download_set_destination(download, file.c_str());
#else
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri.get());
#endif
}

gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) noexcept {
    EngineDownload* state = state_of(download);
    if (!state) return FALSE;
    try {
        if (state->page_owned) {
            webkit_download_cancel(download);
            return TRUE;
        }
        util::show_download_toast(*state->app, DownloadMessageKind::Start);
        auto target = util::resolve_download_target(suggested_filename ? suggested_filename : "");
        if (!target) {
            fail(*state, download);
            return TRUE;
        }
        std::string staging = (target->dir / ".trellin-download-XXXXXX").string();
        if (!mkdtemp(staging.data())) {
            fail(*state, download);
            return TRUE;
        }
        state->staging_dir = staging;
        state->target = std::move(*target);
        set_destination(download, state->staging_dir / "file");
        webkit_download_set_allow_overwrite(download, FALSE);
    } catch (...) {
        fail(*state, download);
    }
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) noexcept {
    EngineDownload* state = state_of(download);
    if (!state || state->page_owned || state->failed) return;
    state->failed = true;
    try {
        util::show_download_toast(*state->app, DownloadMessageKind::Failure);
    } catch (...) {
    }
}

// "finished" follows "failed" as well; only a download that did not fail is placed. Either way
// the staging directory goes at once, with whatever WebKit left in it.
void on_download_finished(WebKitDownload* download, gpointer) noexcept {
    EngineDownload* state = state_of(download);
    if (!state || state->page_owned || state->staging_dir.empty()) return;
    try {
        if (!state->failed) {
            const std::filesystem::path finished = state->staging_dir / "file";
            const auto link_finished = [&](int dir_fd, const char* name) {
                return ::linkat(AT_FDCWD, finished.c_str(), dir_fd, name, 0) == 0 ? 0 : errno;
            };
            util::UniqueFd dir(::open(state->target.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const bool placed = dir && util::claim_free_name(dir.get(), state->target.name, link_finished).has_value();
            util::show_download_toast(*state->app, placed ? DownloadMessageKind::Success : DownloadMessageKind::Failure);
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::exchange(state->staging_dir, {}), ignored);
    } catch (...) {
    }
}

void on_context_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* watch = static_cast<ViewWatch*>(data);
    if (webkit_download_get_web_view(download) != watch->view) return;
    try {
        auto* state = new EngineDownload{};
        state->app = watch->app;
        state->page_owned = is_page_owned(download);
        g_object_set_data_full(G_OBJECT(download), kStateKey, state, free_engine_download);
    } catch (...) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

void free_view_watch(gpointer data, GClosure*) { delete static_cast<ViewWatch*>(data); }

}  // namespace

void handle_engine_downloads(WebKitWebView* view, ScriptEvaluator& app) {
    g_signal_connect_data(webkit_web_view_get_context(view), "download-started",
                          G_CALLBACK(on_context_download_started), new ViewWatch{view, &app}, free_view_watch,
                          GConnectFlags(0));
}

}  // namespace shell
