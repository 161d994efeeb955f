// Whether the desktop has somewhere to show a tray icon.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

namespace shell {

// Watches for a tray host: a StatusNotifierWatcher on the session bus, or an XEmbed tray manager
// on the X screen. A tray icon made with neither is drawn nowhere, yet costs its library, its
// menu and the toolkit's stand-in icon waiting for a tray; so the tray waits for a host instead.
class TrayHostWatch {
public:
    // `appeared` runs once, from the main loop, when either host is there or comes. `connection`
    // may be null (no session bus): then only an XEmbed tray is looked for.
    TrayHostWatch(GDBusConnection* connection, std::function<void()> appeared);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

private:
    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) noexcept;
    static gboolean on_found_idle(gpointer self) noexcept;
    void watch_xembed_manager();
    void found();

    std::function<void()> appeared_;
    guint name_watch_ = 0;
    guint found_source_ = 0;
    bool found_ = false;
    struct XembedWatch;
    std::unique_ptr<XembedWatch> xembed_;  // on X11 only
};

}  // namespace shell
