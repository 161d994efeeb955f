// WebKit's download signals, carried to the application's object for each download.
#include "shell/engine_downloads.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "shell/gobject.h"
#include "util/guarded.h"

namespace shell {
namespace {

constexpr char kStateKey[] = "trellin-engine-download";
constexpr char kHandlerKey[] = "trellin-download-handler";

// What the view's downloads are handed to.
struct ViewDownloads {
    ViewDownloadHandler handler;
    std::function<void()> started;
};

// What the shell keeps for one download between its signals.
struct DownloadState {
    std::unique_ptr<EngineDownload> owner;  // null once the application has had its last word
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
    util::guarded("a download failed", [&] {
        if (state->owner) destination = state->owner->destination(suggested_filename ? suggested_filename : "");
    });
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
    WebKitURIResponse* response = webkit_download_get_response(download);
    const long status = response ? webkit_uri_response_get_status_code(response) : 0;
    util::guarded("reporting a failed download failed", [&] {
        const char* why = error ? error->message : "unknown error";
        if (status >= 400) return owner->refused(status, why);
        const guint64 expected = response ? webkit_uri_response_get_content_length(response) : 0;
        owner->failed(why, std::max<std::uint64_t>(expected, webkit_download_get_received_data_length(download)));
    });
}

// "finished" follows "failed" as well; only a download that did not fail reaches the owner.
void on_download_finished(WebKitDownload* download, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (!state || !state->owner) return;
    auto owner = std::move(state->owner);
    util::guarded("placing a finished download failed",
                  [&] { owner->finished(webkit_download_get_received_data_length(download)); });
}

// The context is the application's and outlives its views: each view's handler is disconnected
// when the view goes (g_signal_connect_object), so a later view never meets a stale one.
void on_context_download_started(WebKitWebContext*, WebKitDownload* download, gpointer view) noexcept {
    if (webkit_download_get_web_view(download) != view) return;
    auto* downloads = static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), kHandlerKey));
    if (!downloads) return;
    const bool taken = util::guarded("starting a download failed", false, [&] {
        WebKitURIRequest* request = webkit_download_get_request(download);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        auto* state = new DownloadState{downloads->handler(uri ? uri : "")};
        g_object_set_data_full(G_OBJECT(download), kStateKey, state, free_state);
        return true;
    });
    if (!taken) return webkit_download_cancel(download);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
    if (downloads->started) util::guarded("following a download failed", downloads->started);
}

void free_downloads(gpointer downloads) { delete static_cast<ViewDownloads*>(downloads); }

// Whether the answer to a page's navigation is a file: sent as an attachment, or of a type the
// view cannot show. The answer decides, never the address.
bool response_is_file(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (headers) {
        g_autofree char* disposition = nullptr;
        if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr) && disposition &&
            g_ascii_strcasecmp(disposition, "attachment") == 0)
            return true;
    }
    return !webkit_response_policy_decision_is_mime_type_supported(decision);
}

}  // namespace

void route_engine_downloads(WebKitWebView* view, ViewDownloadHandler handler, std::function<void()> started) {
    g_object_set_data_full(G_OBJECT(view), kHandlerKey, new ViewDownloads{std::move(handler), std::move(started)},
                           free_downloads);
    g_signal_connect_object(webkit_web_view_get_context(view), "download-started",
                            G_CALLBACK(on_context_download_started), view, GConnectFlags(0));
}

// A link to be saved stays a navigation that becomes a download, not a download started anew
// from its address: the navigation holds the blob, which the page may revoke right after the
// click, and knows the link's download attribute. A frame holds one pending navigation, so the
// page scripts give each link of a burst a hidden frame of its own (see saved_links.js); any frame's
// link is saved here.
bool decide_download(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, const LinkDownloadRule& rule) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
#if WEBKIT_CHECK_VERSION(2, 40, 0)
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
#endif
        if (!util::guarded("deciding about an answer failed", false, [&] { return response_is_file(response); }))
            return false;
        webkit_policy_decision_download(decision);
        return true;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool saved = util::guarded("deciding about a link failed", false, [&] { return uri && rule && rule(uri); });
    if (!saved) return false;
    webkit_policy_decision_download(decision);
    return true;
}

}  // namespace shell
