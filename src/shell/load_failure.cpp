// The error page's markup, the retry schedule, and the view's handlers that show the page and
// retry.
#include "shell/load_failure.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "shell/gobject.h"
#include "shell/resources.h"
#include "util/contract.h"
#include "util/download_message.h"
#include "util/guarded.h"

namespace shell {
namespace {

// Names, addresses and the engine's messages all end up in text or an attribute value, so every
// character that could close either or start markup is written as an entity. A NUL would end
// the markup early where the engine takes it as a C string.
void append_escaped(std::string& out, std::string_view text) {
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
            case '\0':
                out += "&#xFFFD;";
                break;
            default:
                out += c;
        }
    }
}

struct PageTexts {
    std::string_view heading, note, retry;
};

PageTexts texts_of(ErrorPageKind kind, PageLanguage language) {
    const bool zh = language == PageLanguage::Chinese;
    const std::string_view retry = zh ? contract::kPageRetryZh : contract::kPageRetry;
    if (kind == ErrorPageKind::Crashed)
        return {zh ? contract::kPageCrashedZh : contract::kPageCrashed,
                zh ? contract::kPageCrashedDetailZh : contract::kPageCrashedDetail, retry};
    return {zh ? contract::kPageUnreachableZh : contract::kPageUnreachable,
            zh ? contract::kPageRetryingZh : contract::kPageRetrying, retry};
}

constexpr char kStyle[] = R"(<style>
body { font: 15px system-ui, sans-serif; color: #333; background: #fff; display: flex; align-items: center;
       justify-content: center; min-height: 100vh; margin: 0; }
main { max-width: 32em; padding: 2em; text-align: center; }
.icon { width: 64px; height: 64px; }
.app { margin: .4em 0 0; font-weight: 600; }
h1 { font-size: 1.5em; margin: .6em 0; }
.reason { margin: .4em 0; }
.address { margin: .4em 0; color: #666; font-size: .9em; word-break: break-all; }
.note { margin: 1em 0 0; color: #666; }
button.retry { -webkit-appearance: none; appearance: none; font: inherit; border: 0; margin-top: 1.2em;
               padding: .5em 1.4em; border-radius: 6px; background: #1c7885; color: #fff; cursor: pointer; }
</style>)";

void append_element(std::string& out, std::string_view open, std::string_view text, std::string_view close) {
    if (text.empty()) return;
    out += open;
    append_escaped(out, text);
    out += close;
}

// What the user's Retry, Ctrl+R and F5 and the timer do: the engine reloads an error page by
// loading the address that failed, not the page itself.
void retry_load(WebKitWebView* view) { webkit_web_view_reload(view); }

void load_error_page(WebKitWebView* view, const ErrorPageContent& content) {
    const std::string html = error_page(content);
    // Under the failed address both as the view's address and as the document's own: a reload
    // from the page (the page keys' Ctrl+R) then loads that address, where a document of its own
    // (about:blank) would reload itself and leave the window blank. The page has the origin the
    // failed page would have had, and with it no more of the bridge than that page.
    const std::string uri = content.uri.empty() ? std::string("about:blank") : std::string(content.uri);
    webkit_web_view_load_alternate_html(view, html.c_str(), uri.c_str(), content.uri.empty() ? nullptr : uri.c_str());
}

// One per view: which error page it shows, and the retry that is due.
class LoadFailureRecovery {
public:
    LoadFailureRecovery(WebKitWebView* view, std::string app_name)
        : view_(view), app_name_(std::move(app_name)), monitor_(retain(g_network_monitor_get_default())) {
        network_handler_ =
            g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(on_network_monitor_network_changed), this);
    }
    ~LoadFailureRecovery() { stop(); }
    LoadFailureRecovery(const LoadFailureRecovery&) = delete;
    LoadFailureRecovery& operator=(const LoadFailureRecovery&) = delete;

    // Whether the failure is answered here (the engine's own error page is then not shown).
    bool load_failed(const char* failing_uri, const GError* error) {
        // A load that the user, the page or a newer load stopped: whatever comes next decides.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            if (page_ == Page::Requested || page_ == Page::Starting) page_ = Page::None;
            // A retry that was stopped still leaves the page up: the next one stays due.
            if (page_ == Page::Shown && kind_ == ErrorPageKind::Unreachable && timer_ == 0) retry_later();
            return false;
        }
        // The answer became a download: the page that asked for it stays.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return false;
        const std::string uri = failing_uri ? failing_uri : "";
        failures_ = kind_ == ErrorPageKind::Unreachable && uri == failing_uri_ ? failures_ + 1 : 1;
        failing_uri_ = uri;
        show(ErrorPageKind::Unreachable, uri, error ? error->message : "");
        return true;
    }

    void show(ErrorPageKind kind, std::string_view uri, std::string_view reason) {
        cancel_retry();
        kind_ = kind;
        if (kind != ErrorPageKind::Unreachable) {
            failing_uri_.clear();
            failures_ = 0;
        }
        page_ = Page::Requested;
        load_error_page(view_, {.kind = kind,
                                .app_name = app_name_,
                                .icon_png = app_icon_data().tray_png,
                                .reason = reason,
                                .uri = uri,
                                .language = user_page_language()});
    }

    // The error page's own load comes first after it was asked for; any other load that commits
    // is a page in its place, and nothing is retried any more.
    void load_changed(WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_STARTED) {
            if (page_ == Page::Requested)
                page_ = Page::Starting;
            else if (page_ == Page::Starting)
                page_ = Page::None;  // a newer load took the error page's place
            return;
        }
        if (event != WEBKIT_LOAD_COMMITTED) return;
        if (page_ == Page::Requested || page_ == Page::Starting) {
            page_ = Page::Shown;
            if (kind_ == ErrorPageKind::Unreachable) retry_later();
            return;
        }
        page_ = Page::None;
        cancel_retry();
        failing_uri_.clear();
        failures_ = 0;
    }

    // Ctrl+R and F5 on the error page, before the page sees them: whatever the page shortcuts
    // say, they retry.
    bool key_pressed(const GdkEventKey* event) {
        if (page_ != Page::Shown) return false;
        const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        const guint key = gdk_keyval_to_lower(event->keyval);
        const bool reload = (key == GDK_KEY_F5 && (modifiers & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK)) == 0) ||
                            (key == GDK_KEY_r && (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK);
        if (!reload) return false;
        retry_now();
        return true;
    }

    void network_changed(bool available) {
        if (!available || !retrying() || webkit_web_view_is_loading(view_)) return;
        // The network is new: the site gets the short intervals again.
        failures_ = 0;
        retry_now();
    }

    // The view is going: nothing of it is touched from now on.
    void stop() {
        cancel_retry();
        if (network_handler_) g_signal_handler_disconnect(monitor_.get(), std::exchange(network_handler_, 0));
        if (view_) g_signal_handlers_disconnect_by_data(view_, this);
        view_ = nullptr;
        page_ = Page::None;
    }

private:
    // Requested: load_alternate_html was called; Starting: its load started; Shown: it committed.
    enum class Page { None, Requested, Starting, Shown };

    bool retrying() const { return page_ == Page::Shown && kind_ == ErrorPageKind::Unreachable; }

    void retry_now() {
        cancel_retry();
        retry_load(view_);
    }

    void retry_later() {
        cancel_retry();
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(retry_delay(failures_));
        timer_ = g_timeout_add(static_cast<guint>(delay.count()), on_retry_due, this);
    }

    void cancel_retry() {
        if (timer_) g_source_remove(std::exchange(timer_, 0));
    }

    static gboolean on_retry_due(gpointer self) noexcept {
        auto* recovery = static_cast<LoadFailureRecovery*>(self);
        recovery->timer_ = 0;
        util::guarded("retrying a failed page failed", [&] {
            // A retry the user started is under way: its outcome schedules the next one.
            if (recovery->retrying() && !webkit_web_view_is_loading(recovery->view_)) recovery->retry_now();
        });
        return G_SOURCE_REMOVE;
    }

    static void on_network_monitor_network_changed(GNetworkMonitor*, gboolean available, gpointer self) noexcept {
        util::guarded("retrying a failed page failed",
                      [&] { static_cast<LoadFailureRecovery*>(self)->network_changed(available); });
    }

    WebKitWebView* view_;
    std::string app_name_;
    GPtr<GNetworkMonitor> monitor_;
    gulong network_handler_ = 0;
    Page page_ = Page::None;
    ErrorPageKind kind_ = ErrorPageKind::Unreachable;
    std::string failing_uri_;  // the address of the failures in a row, until a page loads
    int failures_ = 0;
    guint timer_ = 0;
};

constexpr char kRecoveryKey[] = "trellin-load-failure-recovery";

LoadFailureRecovery* recovery_of(WebKitWebView* view) {
    return static_cast<LoadFailureRecovery*>(g_object_get_data(G_OBJECT(view), kRecoveryKey));
}

gboolean on_web_view_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer recovery) noexcept {
    return util::guarded("showing the error page failed", FALSE, [&] {
        return static_cast<LoadFailureRecovery*>(recovery)->load_failed(failing_uri, error) ? TRUE : FALSE;
    });
}

void on_web_view_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer recovery) noexcept {
    util::guarded("following the error page's load failed",
                  [&] { static_cast<LoadFailureRecovery*>(recovery)->load_changed(event); });
}

gboolean on_web_view_key_press_event(GtkWidget*, GdkEventKey* event, gpointer recovery) noexcept {
    return util::guarded("retrying a failed page failed", FALSE, [&] {
        return static_cast<LoadFailureRecovery*>(recovery)->key_pressed(event) ? TRUE : FALSE;
    });
}

// At dispose, while the object data that owns the recovery lives on until finalize.
void on_web_view_destroy(GtkWidget*, gpointer recovery) noexcept {
    static_cast<LoadFailureRecovery*>(recovery)->stop();
}

}  // namespace

PageLanguage user_page_language() {
    return util::user_language_is_chinese() ? PageLanguage::Chinese : PageLanguage::English;
}

std::string error_page(const ErrorPageContent& content) {
    const PageTexts texts = texts_of(content.kind, content.language);
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += content.language == PageLanguage::Chinese ? "zh" : "en";
    out += "\"><head><meta charset=\"utf-8\"><title>";
    if (!content.app_name.empty()) {
        append_escaped(out, content.app_name);
        out += " - ";
    }
    append_escaped(out, texts.heading);
    out += "</title>\n";
    out += kStyle;
    out += "</head>\n<body><main>\n";
    if (!content.icon_png.empty()) {
        GCharPtr icon(g_base64_encode(content.icon_png.data(), content.icon_png.size()));
        out += "<img class=\"icon\" alt=\"\" src=\"data:image/png;base64,";
        out += icon.get();  // the base64 alphabet needs no escaping
        out += "\">\n";
    }
    append_element(out, "<p class=\"app\">", content.app_name, "</p>\n");
    append_element(out, "<h1>", texts.heading, "</h1>\n");
    append_element(out, "<p class=\"reason\">", content.reason, "</p>\n");
    append_element(out, "<p class=\"address\">", content.uri, "</p>\n");
    append_element(out, "<p class=\"note\">", texts.note, "</p>\n");
    append_element(out, "<button class=\"retry\" id=\"retry\" type=\"button\" onclick=\"location.reload()\">",
                   texts.retry, "</button>\n");
    out += "</main></body></html>\n";
    return out;
}

std::chrono::seconds retry_delay(int failures) {
    std::chrono::seconds delay = kFirstRetryDelay;
    for (int n = 1; n < failures && delay < kLongestRetryDelay; ++n) delay *= 2;
    return std::min(delay, kLongestRetryDelay);
}

void recover_from_load_failures(WebKitWebView* view, std::string app_name) {
    auto* recovery = new LoadFailureRecovery(view, std::move(app_name));
    g_object_set_data_full(G_OBJECT(view), kRecoveryKey, recovery,
                           [](gpointer data) { delete static_cast<LoadFailureRecovery*>(data); });
    g_signal_connect(view, "load-failed", G_CALLBACK(on_web_view_load_failed), recovery);
    // Beside the window's own load-changed handler (window.cpp), which follows every page.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_web_view_load_changed), recovery);
    // Before the view's own handler, which hands the key to the page; the window's keys come
    // after it (window.cpp).
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_web_view_key_press_event), recovery);
    g_signal_connect(view, "destroy", G_CALLBACK(on_web_view_destroy), recovery);
}

void show_crash_error_page(WebKitWebView* view, std::string_view uri) {
    if (LoadFailureRecovery* recovery = recovery_of(view)) {
        recovery->show(ErrorPageKind::Crashed, uri, {});
        return;
    }
    load_error_page(view, {.kind = ErrorPageKind::Crashed,
                           .icon_png = app_icon_data().tray_png,
                           .uri = uri,
                           .language = user_page_language()});
}

}  // namespace shell
