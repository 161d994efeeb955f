// Each notification is sent once and kept until the server reports it closed, so a click on it
// can still reach the page; the page's own close() withdraws it from the desktop.
#include "shell/notifier.h"

#include <mutex>
#include <set>
#include <vector>

#include "util/guarded.h"

namespace shell {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Checked before the parameters are unpacked, since g_variant_get needs a value whose type matches
// its format string.
constexpr const char* kNotifySignature = "(susssasa{sv}i)";
// show() spells the same label out for its own notifications. The two must stay equal, or the
// filter would copy and rewrite those as well.
constexpr const char* kOpenLabel = "Open";

// The Notify parameters with the app's name, its icon where none is given and "Open" as the
// label of the default action; null when they already say so (the app's own notifications).
GVariant* with_app_identity(GVariant* parameters, const std::string& app_name, const std::string& app_icon) {
    // The strings are borrowed from `parameters` and live only as long as it does, while `actions`
    // and `hints` are references of their own.
    const char *name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = -1;
    g_autoptr(GVariantIter) actions = nullptr;
    g_autoptr(GVariant) hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &name, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    // An icon that the sender gave is kept. Only an empty one is replaced, and only if there is an
    // app icon to put there.
    bool changed = app_name != name || (!*icon && !app_icon.empty());
    GVariantBuilder labelled;
    g_variant_builder_init(&labelled, G_VARIANT_TYPE("as"));
    const char* action = nullptr;
    bool is_key = true, is_default = false;
    while (g_variant_iter_next(actions, "&s", &action)) {
        // The list alternates an action's key and its label.
        if (!is_key && is_default && !g_str_equal(action, kOpenLabel)) {
            changed = true;
            action = kOpenLabel;
        }
        // For the list "default", "" the first pass sets is_default and makes is_key false. The
        // second then sees the label of the default action and puts "Open" in its place. The
        // labels of other actions pass through as they are.
        is_default = is_key && g_str_equal(action, "default");
        is_key = !is_key;
        g_variant_builder_add(&labelled, "s", action);
    }
    if (!changed) {
        // The builder is consumed only by g_variant_new below, so this way out has to release what
        // it collected.
        g_variant_builder_clear(&labelled);
        return nullptr;
    }
    // The result is floating: whoever receives it must hand it to something that takes it over, or
    // sink and release it.
    return g_variant_new("(susssas@a{sv}i)", app_name.c_str(), replaces, *icon ? icon : app_icon.c_str(), summary, body,
                         &labelled, hints, timeout);
}

}  // namespace

// What the bus's worker thread and the main thread share about the engine's notifications.
struct Notifier::EngineNotifications {
    // The two strings never change after construction, so the worker thread reads them without the
    // mutex. The two sets are changed from here on by both sides and need it.
    const std::string app_name;
    const std::string app_icon;
    std::mutex mutex;
    std::set<guint32> awaiting;  // serials of Notify calls whose answer has not come
    std::set<guint32> ids;       // what the server called the notifications it showed
};

Notifier::Notifier(std::string app_name, std::string app_id, ClickHandler on_click)
    : app_name_(std::move(app_name)),
      app_id_(std::move(app_id)),
      on_click_(std::move(on_click)),
      cancellable_(adopt(g_cancellable_new())) {}

Notifier::~Notifier() {
    // Calls still waiting for an answer now finish as cancelled, which on_notify_finished
    // recognises before it touches anything that belonged to this object.
    g_cancellable_cancel(cancellable_.get());
    if (bus_ && engine_filter_) g_dbus_connection_remove_filter(bus_.get(), engine_filter_);
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    // The page may keep a notification alive longer than this object lives, so each handler that
    // carries `this` has to go before the maps drop their references.
    for (auto& [id, shown] : shown_) g_signal_handlers_disconnect_by_data(shown.notification.get(), this);
    for (auto& [key, pending] : pending_) g_signal_handlers_disconnect_by_data(pending.first.get(), this);
}

bool Notifier::connect() {
    // The connection is made with the first notification and then kept. After a failure bus_ stays
    // null, so the next show() tries again.
    if (bus_) return true;
    g_autoptr(GError) error = nullptr;
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus_) {
        util::warn("showing a notification failed", error ? error->message : "no session bus");
        return false;
    }
    // No member is named, so a single subscription brings in the activation token, the click and
    // the close. on_bus_signal tells them apart by name.
    subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), kName, kName, nullptr, kPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_bus_signal, this, nullptr);
    return true;
}

void Notifier::take_engine_notifications(GDBusConnection* bus) {
    // One filter is enough, and a notifier already on another connection stays there: ids and
    // signals are matched against a single bus_.
    if (engine_filter_ || (bus_ && bus_.get() != bus)) return;
    bus_ = retain(bus);
    // connect() may have subscribed on this same connection already, and a second subscription
    // would deliver each click twice.
    if (!subscription_)
        subscription_ = g_dbus_connection_signal_subscribe(bus, kName, kName, nullptr, kPath, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, on_bus_signal, this, nullptr);
    engine_ = std::make_shared<EngineNotifications>(app_name_, app_id_);
    // The filter may still be running on the worker thread after it is removed: it holds its
    // own reference, let go when the connection is done with it.
    engine_filter_ = g_dbus_connection_add_filter(bus, on_bus_message, new std::shared_ptr(engine_), [](gpointer data) {
        delete static_cast<std::shared_ptr<EngineNotifications>*>(data);
    });
}

GDBusMessage* Notifier::on_bus_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                       gpointer data) noexcept {
    // This runs on the bus's worker thread, so it uses only the shared state and never the
    // Notifier, which belongs to the main thread.
    auto& engine = **static_cast<std::shared_ptr<EngineNotifications>*>(data);
    GVariant* parameters = g_dbus_message_get_body(message);
    if (incoming) {
        const GDBusMessageType type = g_dbus_message_get_message_type(message);
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
        std::lock_guard lock(engine.mutex);
        // The serial is dropped for an error answer too, so none lingers in `awaiting`. Only a
        // successful answer of the expected type adds an id.
        if (engine.awaiting.erase(g_dbus_message_get_reply_serial(message)) &&
            type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && parameters &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
            guint32 id = 0;
            g_variant_get(parameters, "(u)", &id);
            engine.ids.insert(id);
        }
        return message;
    }
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        // The engine's proxy calls the server by its unique name: the interface tells it.
        g_strcmp0(g_dbus_message_get_interface(message), kName) != 0 ||
        g_strcmp0(g_dbus_message_get_path(message), kPath) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "Notify") != 0 || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kNotifySignature)))
        return message;
    {
        std::lock_guard lock(engine.mutex);
        // Noted while the call is still on its way out, so its answer cannot arrive before the
        // serial is known. The notifier's own Notify calls on this connection are recorded here
        // too.
        engine.awaiting.insert(g_dbus_message_get_serial(message));
    }
    GVariant* rewritten = with_app_identity(parameters, engine.app_name, engine.app_icon);
    if (!rewritten) return message;
    // What is on its way out is locked: the copy carries the same serial, so the answer still
    // reaches its caller.
    GDBusMessage* copy = g_dbus_message_copy(message, nullptr);
    if (!copy) {
        // The rewritten body is still floating and nobody has taken it, so it is sunk and
        // released, and the original message goes out unchanged.
        g_variant_unref(g_variant_ref_sink(rewritten));
        return message;
    }
    g_dbus_message_set_body(copy, rewritten);
    // The filter owns the message it is given and must return one in its place, so the original is
    // released once the copy replaces it.
    g_object_unref(message);
    return copy;
}

void Notifier::show(const std::string& window_label, WebKitNotification* notification) {
    if (!connect()) return;
    // Zero asks the server for a new notification. With a tag that a shown one also has, say under
    // id 7, the call carries 7 and the server replaces that one instead of adding another.
    guint32 replaces = 0;
    const char* tag = webkit_notification_get_tag(notification);
    if (tag && *tag)
        for (const auto& [id, shown] : shown_)
            if (const char* other = webkit_notification_get_tag(shown.notification.get());
                other && g_str_equal(tag, other))
                replaces = id;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id_.c_str()));
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    // g_variant_new consumes both builders, and the call below takes over the floating result, so
    // nothing here is left to free.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), replaces, app_id_.c_str(),
                                         title ? title : "", body ? body : "", &actions, &hints, -1);

    pending_[notification] = {retain(notification), window_label};
    g_signal_connect(notification, "closed", G_CALLBACK(on_notification_closed), this);
    // The notification rides along as the call's data; the pending entry keeps it alive.
    g_object_set_data(G_OBJECT(notification), "trellin-notifier", this);
    g_dbus_connection_call(bus_.get(), kName, kPath, kName, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_notify_finished, notification);
}

void Notifier::on_notify_finished(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    g_autoptr(GError) error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // This must come first: the pending entry that kept the notification alive went with the
    // notifier, so `data` may point to a freed object.
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the notifier is gone
    auto* notification = static_cast<WebKitNotification*>(data);
    auto* self = static_cast<Notifier*>(g_object_get_data(G_OBJECT(notification), "trellin-notifier"));
    if (!self) return;
    auto pending = self->pending_.find(notification);
    if (pending == self->pending_.end()) return;
    // Moved out before the erase, so that `entry` still holds the notification while the failure
    // path below disconnects its handlers.
    auto entry = std::move(pending->second);
    self->pending_.erase(pending);
    if (!reply) {
        g_signal_handlers_disconnect_by_data(notification, self);
        util::warn("showing a notification failed", error ? error->message : "no answer");
        return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // From here on the server's id leads to the notification and its window, which is how clicks,
    // closes and withdrawals find it.
    self->shown_[id] = Shown{std::move(entry.first), std::move(entry.second)};
}

void Notifier::on_bus_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                             GVariant* parameters, gpointer data) noexcept {
    auto* self = static_cast<Notifier*>(data);
    util::guarded("answering a notification's click failed", [&] {
        if (g_str_equal(name, "ActivationToken") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            guint32 id = 0;
            const char* token = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &token);
            // A token is kept only for an id known here, until the click that uses it or the close
            // that makes it useless.
            if (self->shown_.contains(id) || self->shows_for_engine(id)) self->activation_tokens_[id] = token;
        } else if (g_str_equal(name, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            guint32 id = 0;
            const char* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            std::string token;
            // Taken out before the action is looked at, so a token serves one invocation at most,
            // even when the action is not the default one.
            if (auto sent = self->activation_tokens_.find(id); sent != self->activation_tokens_.end())
                token = std::move(self->activation_tokens_.extract(sent).mapped());
            if (!g_str_equal(action, "default")) return;
            auto shown = self->shown_.find(id);
            // shown_ is asked first because the engine's set can also hold ids of the notifier's
            // own notifications, sent over the same connection.
            if (shown == self->shown_.end()) {
                // The engine's own: it runs the worker's click handler itself.
                if (self->shows_for_engine(id) && self->on_click_) self->on_click_({}, token);
                return;
            }
            // The application hears of the click first, with the window's label and the token, and
            // the page's click handler is told after that.
            if (self->on_click_) self->on_click_(shown->second.window_label, token);
            webkit_notification_clicked(shown->second.notification.get());
        } else if (g_str_equal(name, "NotificationClosed") &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 id = 0, reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            self->activation_tokens_.erase(id);
            self->forget(id);
            if (self->engine_) {
                // The worker thread adds ids to this set while the main thread removes them here.
                std::lock_guard lock(self->engine_->mutex);
                self->engine_->ids.erase(id);
            }
        }
    });
}

void Notifier::on_notification_closed(WebKitNotification* notification, gpointer data) noexcept {
    auto* self = static_cast<Notifier*>(data);
    for (const auto& [id, shown] : self->shown_) {
        if (shown.notification.get() != notification) continue;
        self->withdraw(id);
        // Leaving at once matters: withdraw() erases the entry this loop stands on, so the
        // iteration could not go on.
        return;
    }
}

void Notifier::withdraw_shown_by(const std::string& window_label) {
    // The ids are collected first because withdraw() erases from shown_, which must not happen
    // while it is being walked.
    std::vector<guint32> ids;
    for (const auto& [id, shown] : shown_)
        if (shown.window_label == window_label) ids.push_back(id);
    for (guint32 id : ids) {
        // The page hears of it as of any other close.
        GPtr<WebKitNotification> notification = retain(shown_.at(id).notification.get());
        // Withdrawing disconnects the "closed" handler, so the close that follows does not come
        // back here and send a second request. The reference taken above keeps the notification
        // alive in between.
        withdraw(id);
        webkit_notification_close(notification.get());
    }
}

void Notifier::withdraw(guint32 id) {
    // Nobody waits for the answer, and no cancellable is passed, so destroying the notifier does
    // not cancel the request.
    g_dbus_connection_call(bus_.get(), kName, kPath, kName, "CloseNotification", g_variant_new("(u)", id), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // Forgotten without waiting for the server. When its NotificationClosed comes later, forget()
    // finds no entry and does nothing.
    forget(id);
}

bool Notifier::shows_for_engine(guint32 id) const {
    if (!engine_) return false;
    std::lock_guard lock(engine_->mutex);
    return engine_->ids.contains(id);
}

void Notifier::forget(guint32 id) {
    auto shown = shown_.find(id);
    if (shown == shown_.end()) return;
    // The handler and the back pointer are removed before the erase, which may drop the last
    // reference to the notification.
    g_signal_handlers_disconnect_by_data(shown->second.notification.get(), this);
    g_object_set_data(G_OBJECT(shown->second.notification.get()), "trellin-notifier", nullptr);
    shown_.erase(shown);
}

}  // namespace shell
