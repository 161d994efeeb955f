// WebKit's download signals, carried to the application's object for each download.
#include "shell/engine_downloads.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "shell/gobject.h"
#include "util/json.h"
#include "util/warning.h"

namespace shell {
namespace {

constexpr char kStateKey[] = "trellin-engine-download";

// One view's downloads, shared by its context's signal and its own.
struct ViewWatch {
    WebKitWebView* view;  // compared only, never used: the context may outlive it
    ViewDownloadHandler handler;
    LinkDownloadRule rule;
    // The page's names for links being saved, by address, until their download starts.
    std::multimap<std::string, std::string> link_names;
};

// What the shell keeps for one download between its signals.
struct DownloadState {
    std::unique_ptr<EngineDownload> owner;  // null once the application has had its last word
    std::string page_name;                  // the link's own name for the file; empty: WebKit's
};

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

void free_state(gpointer state) { delete static_cast<DownloadState*>(state); }

void set_destination(WebKitDownload* download, const std::filesystem::path& file) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
    webkit_download_set_destination(download, file.c_str());
#else
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri.get());
#endif
}

gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (!state) return FALSE;
    std::optional<std::filesystem::path> destination;
    try {
        const std::string suggested = suggested_filename ? suggested_filename : "";
        if (state->owner)
            destination = state->owner->destination(state->page_name.empty() ? suggested : state->page_name);
    } catch (const std::exception& e) {
        util::warn("a download failed", e.what());
    } catch (...) {}
    if (!destination) {
        // Refused: the application has said all it will about this download.
        state->owner.reset();
        webkit_download_cancel(download);
        return TRUE;
    }
    set_destination(download, *destination);
    webkit_download_set_allow_overwrite(download, FALSE);
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (!state || !state->owner) return;
    auto owner = std::move(state->owner);
    try {
        owner->failed(error ? error->message : "unknown error");
    } catch (...) {}
}

// "finished" follows "failed" as well; only a download that did not fail reaches the owner.
void on_download_finished(WebKitDownload* download, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (!state || !state->owner) return;
    auto owner = std::move(state->owner);
    try {
        owner->finished();
    } catch (const std::exception& e) {
        util::warn("placing a finished download failed", e.what());
    } catch (...) {}
}

void on_context_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* watch = static_cast<std::shared_ptr<ViewWatch>*>(data)->get();
    if (webkit_download_get_web_view(download) != watch->view) return;
    try {
        WebKitURIRequest* request = webkit_download_get_request(download);
        const std::string uri =
            request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        std::string page_name;
        if (auto named = watch->link_names.find(uri); named != watch->link_names.end()) {
            page_name = std::move(named->second);
            watch->link_names.erase(named);
        }
        auto* state = new DownloadState{watch->handler(uri), std::move(page_name)};
        g_object_set_data_full(G_OBJECT(download), kStateKey, state, free_state);
    } catch (...) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

void free_view_watch(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ViewWatch>*>(data); }

// A link to be saved, while the page is asked for the name it gave the link.
struct LinkToSave {
    GPtr<WebKitWebView> view;
    std::string uri;
    std::shared_ptr<ViewWatch> watch;
};

void on_view_link_name_read(GObject* view, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<LinkToSave> link(static_cast<LinkToSave*>(data));
    GError* raw = nullptr;
    auto name = adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
    GErrorPtr error(raw);
    try {
        std::string page_name;
        if (name && jsc_value_is_string(name.get())) page_name = GCharPtr(jsc_value_to_string(name.get())).get();
        link->watch->link_names.emplace(link->uri, std::move(page_name));
        webkit_web_view_download_uri(link->view.get(), link->uri.c_str());
    } catch (const std::exception& e) {
        util::warn("saving a link failed", e.what());
    } catch (...) {}
}

// A link that the rule names becomes a download of its own rather than a navigation that
// becomes one: a navigation is cancelled by the next one, so a page that clicks several such
// links in a row would get only the last file. The page scripts keep the name each link gave
// (its download attribute) for a moment, for WebKit knows it only within the navigation.
gboolean on_view_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) noexcept {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto watch = *static_cast<std::shared_ptr<ViewWatch>*>(data);
    try {
        if (!uri || !watch->rule(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        const std::string script =
            "typeof trellinLinkName === 'function' ? trellinLinkName(" + util::json::quoted(uri) + ") : null";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_view_link_name_read,
                                            new LinkToSave{retain(view), uri, watch});
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void route_engine_downloads(WebKitWebView* view, ViewDownloadHandler handler, LinkDownloadRule rule) {
    auto watch = std::make_shared<ViewWatch>(ViewWatch{view, std::move(handler), std::move(rule), {}});
    g_signal_connect_data(webkit_web_view_get_context(view), "download-started",
                          G_CALLBACK(on_context_download_started), new std::shared_ptr<ViewWatch>(watch),
                          free_view_watch, GConnectFlags(0));
    if (watch->rule)
        g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_view_decide_policy),
                              new std::shared_ptr<ViewWatch>(watch), free_view_watch, GConnectFlags(0));
}

}  // namespace shell
