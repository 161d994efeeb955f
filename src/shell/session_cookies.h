// The app's own site's cookies without an expiry, kept across restarts: the engine keeps only
// cookies with an expiry, so a site whose sign-in cookie has none would sign the user out at
// every start. Read back into the engine before the first page asks for anything; written from
// the engine shortly after its cookies change, every minute, and when the app ends.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gobject.h"
#include "util/admission.h"
#include "util/session_cookie_file.h"

namespace shell {

class SessionCookies {
public:
    // Starts adding the cookies kept in the data directory to the context's engine. Nothing
    // when the site's origin ("scheme://host:port", the first window's) has no host.
    static std::unique_ptr<SessionCookies> start(WebKitWebContext* context, std::string_view site_origin,
                                                 const std::filesystem::path& data_directory);

    SessionCookies(WebKitCookieManager* manager, const util::Origin& site, std::filesystem::path file);
    SessionCookies(const SessionCookies&) = delete;
    SessionCookies& operator=(const SessionCookies&) = delete;
    ~SessionCookies();

    // Holds a navigation of a view until the kept cookies are in the engine, so that the first
    // page's first request already carries them; the view's web process starts meanwhile, and
    // the engine waits at most a few seconds. Whether it took the decision: never once they are
    // in. Asked by the view's one decide-policy handler (new_windows.h).
    bool hold_navigation(WebKitPolicyDecision* decision);

    // Reads the engine's cookies and writes the file before it returns, waiting a second at most:
    // the main loop has ended and the app is about to.
    void save_before_exit();

private:
    void restore();
    void restored();
    void save();
    void read_engine_cookies(GMainLoop* done);
    void write(const std::vector<util::SessionCookie>& cookies);
    struct Callback;

    static void on_cookie_added(GObject*, GAsyncResult*, gpointer) noexcept;
    static gboolean on_restore_late(gpointer) noexcept;
    static void on_cookies_read(GObject*, GAsyncResult*, gpointer) noexcept;
    static void on_manager_changed(WebKitCookieManager*, gpointer) noexcept;
    static gboolean on_save_soon(gpointer) noexcept;
    static gboolean on_save_interval(gpointer) noexcept;

    GPtr<WebKitCookieManager> manager_;
    std::string host_;    // the site's: its cookies, and only they, are kept
    std::string origin_;  // the site's top page is there
    std::filesystem::path file_;
    GPtr<GCancellable> cancellable_;
    // What the engine's callbacks hold: cleared when this goes, so a late one finds nothing.
    std::shared_ptr<SessionCookies*> self_;
    std::size_t adding_ = 0;  // cookies handed to the engine and not yet confirmed
    bool restoring_ = false;  // no save while the engine has only part of what the file holds
    guint restore_late_ = 0;
    std::vector<GPtr<WebKitPolicyDecision>> held_;
    bool reading_ = false;  // one read of the engine's cookies at a time
    bool read_again_ = false;
    std::string written_;  // the file's text as last written, to leave an unchanged file alone
    guint save_soon_ = 0;
    guint save_every_minute_ = 0;
    gulong changed_handler_ = 0;
};

}  // namespace shell
