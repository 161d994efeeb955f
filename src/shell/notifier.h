// Web notifications as desktop notifications, over org.freedesktop.Notifications on the session
// bus: the app's name and icon, a default action that brings the page's window forward.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "shell/gobject.h"

namespace shell {

class Notifier {
public:
    using ClickHandler = std::function<void(const std::string& window_label)>;

    Notifier(std::string app_name, std::string app_id, ClickHandler on_click);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    ~Notifier();

    void show(const std::string& window_label, WebKitNotification* notification);

private:
    struct Shown {
        GPtr<WebKitNotification> notification;
        std::string window_label;
    };

    static void on_notify_finished(GObject*, GAsyncResult*, gpointer self) noexcept;
    static void on_bus_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer self) noexcept;
    static void on_notification_closed(WebKitNotification*, gpointer self) noexcept;

    bool connect();
    void forget(guint32 id);

    std::string app_name_;
    std::string app_id_;
    ClickHandler on_click_;
    GPtr<GDBusConnection> bus_;
    GPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    std::map<guint32, Shown> shown_;
    // Sent, awaiting the server's id; keyed by the notification itself.
    std::map<WebKitNotification*, std::pair<GPtr<WebKitNotification>, std::string>> pending_;
};

}  // namespace shell
