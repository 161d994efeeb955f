// Web notifications as desktop notifications, over org.freedesktop.Notifications on the session
// bus: the app's name and icon, a default action that brings the page's window forward.
//
// A service worker's notifications reach no view: the engine sends them over the same bus
// connection itself. A filter on that connection gives them the app's name, icon and "Open"
// action on their way out and notes the ids the server gives them, so that a click on one
// brings the main window forward too; the engine then runs the worker's click handler.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/gobject.h"

namespace shell {

class Notifier {
public:
    // Gets the label of the page's window, or an empty one for a service worker's notification,
    // and the activation token that the server sent with the click (empty when it sent none),
    // with which the window may take the focus from whatever had it.
    using ClickHandler = std::function<void(const std::string& window_label, const std::string& activation_token)>;

    Notifier(std::string app_name, std::string app_id, ClickHandler on_click);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    ~Notifier();

    void show(const std::string& window_label, WebKitNotification* notification);

    // Withdraws from the desktop what the window's pages showed and is still there: once the
    // user has come to the window, they have seen what the notifications told of.
    void withdraw_shown_by(const std::string& window_label);

    // Takes over the notifications the engine shows itself on this connection, the shared
    // session bus that the engine uses too. Call it before any page can show one.
    void take_engine_notifications(GDBusConnection* bus);

private:
    struct EngineNotifications;  // shared with the connection's worker thread

    struct Shown {
        GPtr<WebKitNotification> notification;
        std::string window_label;
    };

    static void on_notify_finished(GObject*, GAsyncResult*, gpointer self) noexcept;
    static void on_bus_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer self) noexcept;
    static void on_notification_closed(WebKitNotification*, gpointer self) noexcept;
    static GDBusMessage* on_bus_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                        gpointer engine) noexcept;

    bool connect();
    void withdraw(guint32 id);
    void forget(guint32 id);
    bool shows_for_engine(guint32 id) const;

    std::string app_name_;
    std::string app_id_;
    ClickHandler on_click_;
    GPtr<GDBusConnection> bus_;
    GPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    std::shared_ptr<EngineNotifications> engine_;
    guint engine_filter_ = 0;
    std::map<guint32, Shown> shown_;
    // The server sends a click's activation token just before the click (ActivationToken, then
    // ActionInvoked, for the same id).
    std::map<guint32, std::string> activation_tokens_;
    // Sent, awaiting the server's id; keyed by the notification itself.
    std::map<WebKitNotification*, std::pair<GPtr<WebKitNotification>, std::string>> pending_;
};

}  // namespace shell
