// The GlobalShortcuts portal conversation: register the app's identifier with the host portal,
// learn who owns the portal, create a session, bind the shortcuts, then follow Activated.
#include "shell/shortcut_portal.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "util/guarded.h"

namespace shell {
namespace {

// Used only until the owner is known; later calls go to the unique name in owner_.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// A request's object path is known before the call is made, so its Response can be listened
// for first and never missed.
std::string request_path(GDBusConnection* connection, const std::string& token) {
    // With the unique name ":1.42" and the token "trellin_700_1", the path is
    // "/org/freedesktop/portal/desktop/request/1_42/trellin_700_1": the colon is dropped and dots
    // become underscores, as neither may stand in an object path.
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// Nobody holds the name and the bus could not start a holder, as opposed to a portal that runs but
// lacks an interface.
bool no_such_service(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// Which of the three comes back depends on how the portal's D-Bus code reports a missing
// interface, so they count as one answer.
bool no_such_interface(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

}  // namespace

// Begins a chain in which each reply handler starts the next call: Register, GetNameOwner,
// CreateSession, BindShortcuts. The first failure or the answer to the last step ends it in
// finish. The callbacks get a plain pointer to this object, so the destructor must cancel and
// unsubscribe them.
ShortcutPortal::ShortcutPortal(GDBusConnection* connection, std::string app_id, std::vector<PortalShortcut> shortcuts,
                               ActivatedHandler activated, DoneHandler done)
    : connection_(retain(connection)),
      cancellable_(adopt(g_cancellable_new())),
      app_id_(std::move(app_id)),
      shortcuts_(std::move(shortcuts)),
      activated_(std::move(activated)),
      done_(std::move(done)) {
    // A portal that runs outside a sandbox learns the app's identifier only from this call,
    // which must come before any other on the connection. Older portals lack it: no matter.
    GVariantBuilder no_options;
    g_variant_builder_init(&no_options, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, "org.freedesktop.host.portal.Registry",
                           "Register", g_variant_new("(sa{sv})", app_id_.c_str(), &no_options), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_register_reply, this);
}

ShortcutPortal::~ShortcutPortal() {
    // A cancelled call still runs its reply handler later, with G_IO_ERROR_CANCELLED, when this
    // object no longer exists. That is why the handlers test for it before they touch self.
    g_cancellable_cancel(cancellable_.get());
    if (response_subscription_) g_dbus_connection_signal_unsubscribe(connection_.get(), response_subscription_);
    if (activated_subscription_) g_dbus_connection_signal_unsubscribe(connection_.get(), activated_subscription_);
    // Empty until CreateSession has been answered, so there is no session to close.
    if (session_handle_.empty()) return;
    g_dbus_connection_call(connection_.get(), owner_.c_str(), session_handle_.c_str(), "org.freedesktop.portal.Session",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    // The application ends right after this; the request must leave before the process does.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

void ShortcutPortal::on_register_reply(GObject* source, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (error && cancelled(error)) return;  // the portal object is gone
    auto* portal = static_cast<ShortcutPortal*>(self);
    // Only a missing service ends the attempt here. Other errors, such as an unknown Registry
    // interface, fall through, since the shortcuts can be asked for without it.
    if (error && no_such_service(error))
        return portal->finish(std::unexpected("no desktop portal answers on the session bus"));
    portal->find_owner();
}

void ShortcutPortal::find_owner() {
    // Asks the bus itself for the unique name behind the portal's well-known one. GetNameOwner
    // starts no service, but the Register call before it lets the bus start the portal.
    g_dbus_connection_call(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_owner_reply, this);
}

void ShortcutPortal::on_owner_reply(GObject* source, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (error && cancelled(error)) return;
    auto* portal = static_cast<ShortcutPortal*>(self);
    if (!reply) return portal->finish(std::unexpected("no desktop portal answers on the session bus"));
    const char* owner = nullptr;
    // The "&s" format lends a pointer into the reply, so the name is copied into owner_ while the
    // reply is still alive.
    g_variant_get(reply.get(), "(&s)", &owner);
    portal->owner_ = owner;
    portal->call(Step::CreateSession);
}

// Keeps one Response subscription at a time: the former one is dropped before request_path_ moves
// on. The signal is matched on the owner and on this exact path.
void ShortcutPortal::listen_for_response(const std::string& path) {
    if (response_subscription_) g_dbus_connection_signal_unsubscribe(connection_.get(), response_subscription_);
    request_path_ = path;
    response_subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), owner_.c_str(), "org.freedesktop.portal.Request", "Response", request_path_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_request_response, this, nullptr);
}

// Sends one portal request. Its outcome comes in two parts: the method's reply carries only the
// request's handle, handled in on_request_reply, and the real result follows as a Response signal,
// handled in on_request_response.
void ShortcutPortal::call(Step step) {
    // The Response signal does not say which method it answers; responded reads step_ to tell.
    step_ = step;
    // The counter gives each request its own path: in process 700 CreateSession uses
    // "trellin_700_1" and BindShortcuts "trellin_700_2".
    const std::string token = "trellin_" + std::to_string(::getpid()) + "_" + std::to_string(++tokens_);
    listen_for_response(request_path(connection_.get(), token));

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    GVariant* parameters = nullptr;
    const char* method = nullptr;
    if (step == Step::CreateSession) {
        method = "CreateSession";
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
        parameters = g_variant_new("(a{sv})", &options);
    } else {
        method = "BindShortcuts";
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
        for (const PortalShortcut& shortcut : shortcuts_) {
            GVariantBuilder details;
            g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
            // Without a preference the key is left out altogether, not sent as an empty string.
            if (!shortcut.preferred_trigger.empty())
                g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                                      g_variant_new_string(shortcut.preferred_trigger.c_str()));
            g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &details);
        }
        parameters =
            g_variant_new("(oa(sa{sv})sa{sv})", session_handle_.c_str(), &list, "", &options);  // no parent window
    }
    // Addressed to the unique name without auto-start, so if that owner has left the bus the call
    // fails instead of reaching a successor that knows nothing of the session. The call takes over
    // the floating parameters, so they are not released here.
    g_dbus_connection_call(connection_.get(), owner_.c_str(), kPortalPath, kShortcutsInterface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
                           on_request_reply, this);
}

void ShortcutPortal::on_request_reply(GObject* source, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (error && cancelled(error)) return;
    auto* portal = static_cast<ShortcutPortal*>(self);
    if (!reply) {
        // The portal itself answers but does not know the interface or method, which gets a
        // message of its own; other errors pass on the bus's text.
        if (no_such_interface(error))
            return portal->finish(std::unexpected("the desktop's portal offers no global shortcuts"));
        return portal->finish(std::unexpected(std::string("the global shortcuts portal failed: ") +
                                              (error ? error->message : "no reply")));
    }
    const char* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // Portals older than the handle_token convention answer on a path of their own choosing.
    if (handle != portal->request_path_) portal->listen_for_response(handle);
}

void ShortcutPortal::on_request_response(GDBusConnection*, const char* sender, const char* path, const char*,
                                         const char*, GVariant* parameters, gpointer self) noexcept {
    auto* portal = static_cast<ShortcutPortal*>(self);
    // A signal from another sender, on another path or of another shape is ignored, and the wait
    // for the real one goes on.
    if (portal->owner_ != sender || portal->request_path_ != path) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* raw_results = nullptr;
    // "@a{sv}" hands out a new reference, which results releases.
    g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
    GVariantPtr results(raw_results);
    // Must come before responded, which may start BindShortcuts and store a new subscription in
    // the same field; clearing it afterwards would cut off that step's answer. The zero keeps
    // listen_for_response and the destructor from unsubscribing this one again.
    g_dbus_connection_signal_unsubscribe(portal->connection_.get(), std::exchange(portal->response_subscription_, 0));
    util::guarded("binding the global shortcut failed", [&] { portal->responded(code, results.get()); });
}

// Code 0 is success, 1 means the user cancelled, and other codes are reported by number. Success
// in the first step leads on to the second; success in the second ends the conversation.
void ShortcutPortal::responded(guint32 code, GVariant* results) {
    if (code == 1) return finish(std::unexpected("the user declined the shortcut"));
    if (code != 0)
        return finish(
            std::unexpected("the desktop's portal did not bind the shortcut (response " + std::to_string(code) + ")"));
    if (step_ == Step::BindShortcuts) return finish({});

    // The session handle is a string in the portal's documentation and an object path in some
    // implementations.
    GVariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
    if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                     g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
        return finish(std::unexpected("the global shortcuts portal created no session"));
    const char* text = g_variant_get_string(handle.get(), nullptr);
    // A string may hold anything, but the handle is later sent as an "o" argument and used as the
    // path for Close, and both need a valid object path.
    if (!g_variant_is_object_path(text))
        return finish(std::unexpected("the global shortcuts portal created no session"));
    session_handle_ = text;
    // Subscribed before the shortcuts are bound, so a press right after binding is not missed. If
    // binding fails, finish takes this subscription back.
    activated_subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), owner_.c_str(), kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_portal_activated, this, nullptr);
    call(Step::BindShortcuts);
}

void ShortcutPortal::on_portal_activated(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                                         GVariant* parameters, gpointer self) noexcept {
    auto* portal = static_cast<ShortcutPortal*>(self);
    // Only the portal's owner speaks for the desktop, and only about this session.
    if (portal->owner_ != sender || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    // The timestamp and options are skipped with null pointers. session and id point into
    // parameters, so they hold only during this callback.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (portal->session_handle_ != session) return;
    // An identifier that is not among the shortcuts asked for is dropped, so the handler sees only
    // those it was set up with.
    const bool ours = std::any_of(portal->shortcuts_.begin(), portal->shortcuts_.end(),
                                  [&](const PortalShortcut& shortcut) { return shortcut.id == id; });
    if (!ours || !portal->activated_) return;
    util::guarded("the global shortcut failed", [&] { portal->activated_(id); });
}

void ShortcutPortal::finish(Outcome outcome) {
    // After a failure no press may reach activated_. A session that was already created stays open
    // until the destructor closes it.
    if (!outcome && activated_subscription_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), std::exchange(activated_subscription_, 0));
    // Taking done_ out before the call keeps a later finish from reporting twice.
    if (auto done = std::exchange(done_, nullptr)) done(std::move(outcome));
}

}  // namespace shell
