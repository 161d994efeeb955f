// A client of the desktop's GlobalShortcuts portal: one session, the shortcuts bound in it, and
// their activations. Wayland has no key grabs; this is how a desktop there hands out shortcuts.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "shell/gobject.h"

namespace shell {

struct PortalShortcut {
    std::string id;
    std::string description;
    std::string preferred_trigger;  // the portal's syntax, such as "CTRL+ALT+k"; empty for none
};

class ShortcutPortal {
public:
    using Outcome = std::expected<void, std::string>;
    using ActivatedHandler = std::function<void(const std::string& shortcut_id)>;
    using DoneHandler = std::function<void(Outcome)>;

    // Starts binding the shortcuts on the connection (not null); everything after happens on the main loop.
    // `done` is called once: when the desktop has bound them, or with the reason it did not (no
    // portal, no such interface, the user declined). `activated` is called for every press that
    // the portal reports for this session afterwards.
    ShortcutPortal(GDBusConnection* connection, std::string app_id, std::vector<PortalShortcut> shortcuts,
                   ActivatedHandler activated, DoneHandler done);
    ShortcutPortal(const ShortcutPortal&) = delete;
    ShortcutPortal& operator=(const ShortcutPortal&) = delete;
    // Stops listening and closes the session; pending calls are cancelled.
    ~ShortcutPortal();

private:
    static void on_register_reply(GObject* source, GAsyncResult* result, gpointer self) noexcept;
    static void on_owner_reply(GObject* source, GAsyncResult* result, gpointer self) noexcept;
    static void on_request_reply(GObject* source, GAsyncResult* result, gpointer self) noexcept;
    static void on_request_response(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                    const char* signal, GVariant* parameters, gpointer self) noexcept;
    static void on_portal_activated(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                    const char* signal, GVariant* parameters, gpointer self) noexcept;

    enum class Step { CreateSession, BindShortcuts };
    void find_owner();
    void call(Step step);
    void listen_for_response(const std::string& request_path);
    void responded(guint32 code, GVariant* results);
    void finish(Outcome outcome);

    GPtr<GDBusConnection> connection_;
    GPtr<GCancellable> cancellable_;
    std::string app_id_;
    std::vector<PortalShortcut> shortcuts_;
    ActivatedHandler activated_;
    DoneHandler done_;
    std::string owner_;  // the unique name that owns the portal: the only sender believed
    Step step_ = Step::CreateSession;
    std::string request_path_;
    guint response_subscription_ = 0;
    guint activated_subscription_ = 0;
    std::string session_handle_;
    unsigned tokens_ = 0;
};

}  // namespace shell
