// A sign-in popup: a real window whose view is related to its opener's, so window.opener and
// postMessage work. The engine gives a related view its opener's user content manager whatever
// it is asked for; the opener's scripts skip documents that have an opener unless they are of
// the app's own origin (see bridge.cpp), and the bridge's messages from here carry no token. It is no shell::Window, so
// nothing saves its state, and it is not one of the application's windows, so it never keeps the program running.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/gobject.h"

namespace shell {

// A window's name for a page of another site than its opener's: the page's origin first, then its
// title ("https://id.example.com \u2014 Sign in").
std::string site_titled(std::string_view uri, std::string_view title);

class Popup {
public:
    // on_gone runs once the popup's window has been destroyed; the owner then drops the popup.
    // With `without_opener`, a popup whose page has no opener (window.open with "noopener") is
    // never shown: `without_opener` runs instead, and the popup goes.
    Popup(WebKitWebView* opener, GtkWindow* parent, std::function<void(Popup*)> on_gone,
          std::function<void()> without_opener = {});
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;
    ~Popup();

    // The view that WebKit loads the popup's page into.
    WebKitWebView* view() const { return view_; }

private:
    static void on_view_ready_to_show(WebKitWebView*, gpointer self) noexcept;
    static void on_opener_read(GObject* view, GAsyncResult* result, gpointer self) noexcept;
    void show();
    // Named by the site it is on: where the user types a password, they see whose page it is.
    static void on_view_title(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    static void on_view_close(WebKitWebView*, gpointer self) noexcept;
    static void on_window_destroy(GtkWidget*, gpointer self) noexcept;

    WebKitWebView* view_ = nullptr;
    GtkWindow* window_ = nullptr;
    std::function<void(Popup*)> on_gone_;
    std::function<void()> without_opener_;
    GPtr<GCancellable> cancellable_ = adopt(g_cancellable_new());
};

}  // namespace shell
