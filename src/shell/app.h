// The application: GTK's main loop on the main thread, its windows, tray, plug-ins and bridge.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.h"
#include "shell/command.h"
#include "shell/engine_downloads.h"
#include "shell/gobject.h"
#include "shell/launcher_entry.h"
#include "shell/network_process.h"
#include "shell/notifier.h"
#include "shell/page_requests.h"
#include "shell/plugin.h"
#include "shell/resources.h"
#include "shell/session_cookies.h"
#include "shell/shortcut_portal.h"
#include "shell/tray.h"
#include "shell/tray_host.h"
#include "shell/window.h"
#include "util/admission.h"

namespace shell {

// Fixed at build time; what the running shell obeys.
struct ShellSettings {
    std::string product_name;
    std::string version;
    std::string app_id;  // GtkApplication id, WM_CLASS, Wayland app id, desktop file name
    util::RemoteAccessRule remote_access;
};

class Application;
using SetupStep = std::function<void(Application&)>;
using WindowEventHandler = std::function<void(Application&, Window&, const WindowEvent&, CloseRequest*)>;
// Decides about a download that a window's engine starts; gets the application's pages, which
// the download may outlive, and the address fetched.
using EngineDownloadHandler =
    std::function<std::unique_ptr<EngineDownload>(std::shared_ptr<ScriptEvaluator> pages, std::string_view uri)>;

// A named action that the application exports on the session bus (org.gtk.Actions and
// org.freedesktop.Application), so that any program can trigger it:
// `gapplication action <app id> <name>`.
struct ApplicationAction {
    std::string name;
    std::function<void(Application&)> activate;
};

// A start of the program: the first, or a later one that the running app answers for it, which
// then exits.
struct CommandLineCall {
    std::vector<std::string> arguments;  // without the program's name
    std::string directory;               // the starting program's working directory
    bool first = true;                   // nothing is built yet: the set-up step comes next
    // Writes a line on the starting program's standard error.
    std::function<void(const std::string& line)> print_error;
};
using CommandLineHandler = std::function<void(Application&, const CommandLineCall&)>;
// A window of the application (not one that a page opened) has a new page title.
using TitleHandler = std::function<void(Application&, Window&, std::string_view title)>;

struct ApplicationBuilder {
    std::optional<TrayDescription> tray;
    TrayHandler tray_handler;
    std::vector<std::unique_ptr<Plugin>> plugins;
    BridgeOperations bridge_operations;  // what admitted page calls may do
    SetupStep setup;
    WindowEventHandler window_event_handler;
    EngineDownloadHandler engine_download_handler;  // none: engine downloads are cancelled
    // Exported before the application registers on the bus, so no request finds them missing.
    std::vector<ApplicationAction> actions;
    PageHandlers page_handlers;
    LinkDownloadRule link_download_rule;  // none: every link is shown, none saved
    // The one web context's: cookies, local storage, IndexedDB, cache.
    std::filesystem::path data_directory;
    // The program's own arguments, its name first; a later start hands its own to this one.
    std::vector<std::string> arguments;
    CommandLineHandler command_line;  // none: every start activates, and a later one brings the window
    TitleHandler title_changed;
    // The desktop entry's file name, under which the dock shows the count; empty: none is shown.
    std::string desktop_file;
};

class Application final : private WindowHost {
public:
    // Builds the application and runs its main loop until the last window is gone; returns the
    // exit status, or the error that kept the application from running.
    static std::expected<int, std::string> run(ApplicationBuilder builder, ShellSettings settings);
    // Takes SIGTERM, SIGINT and SIGHUP away from their default action, which kills the process:
    // called first thing, so a signal during start-up waits for the main loop, where it ends the
    // application the way closing its windows does (exit status 0, the window state saved).
    // They stay blocked in this process and in the engine's processes, which inherit the mask.
    static void catch_exit_signals();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    const ShellSettings& settings() const { return settings_; }
    GtkApplication* gtk_application() const override { return gtk_app_.get(); }
    const std::string& product_name() const override { return settings_.product_name; }
    void page_title_changed(Window& window, std::string_view title) override;

    std::expected<Window*, std::string> build_window(WindowDescription description);
    Window* find_window(std::string_view label) const override;
    Window& open_page_window(Window& opener, WebKitWebView* opener_view) override;
    std::vector<Window*> windows() const;
    // A new window of the application on `url`, beside the main window (`main_label`), whose
    // page it counts as: the same session and the same answers from the bridge. It shows once
    // its page commits; it goes with the application, like the windows that pages open. Null
    // when the main window is gone.
    Window* open_app_window(std::string_view main_label, const std::string& url);

    // Whether the display lets a program grab keys for itself (X11 does, Wayland does not).
    bool has_global_key_grabs() const;
    // Calls the handler on the main thread whenever the accelerator is pressed anywhere, through
    // a key grab.
    std::expected<void, std::string> register_global_shortcut(std::string_view accelerator,
                                                              std::function<void()> handler);
    // Whether the application's actions can be reached on a session bus.
    bool exports_actions() const;
    // Asks the desktop's GlobalShortcuts portal for the shortcuts; the application keeps the
    // session while it runs. `done` gets the outcome once, `activated` every press.
    void bind_portal_shortcuts(std::vector<PortalShortcut> shortcuts, ShortcutPortal::ActivatedHandler activated,
                               ShortcutPortal::DoneHandler done);

    // The registered plug-in of type P, or null.
    template <class P>
    P* find_plugin() const {
        for (const auto& plugin : builder_.plugins)
            if (auto* found = dynamic_cast<P*>(plugin.get())) return found;
        return nullptr;
    }

    // Ends the main loop after the current event: run() then returns 0 once the plug-ins have
    // seen the application end, and a caller on the bus still gets its answer.
    void quit();

    // Evaluates page scripts by window label from any thread; what is posted after the
    // application has ended is dropped.
    std::shared_ptr<ScriptEvaluator> pages() const;

    // Shows web notifications on the desktop; made on first use.
    Notifier& notifier() override;

    // Shows the count on the app's launcher in the dock and on the tray; nothing: none.
    void show_count(std::optional<long> count);

private:
    explicit Application(ApplicationBuilder builder, ShellSettings settings);

    // What its windows need of it.
    WebKitWebContext* web_context() override;
    const PageHandlers& page_handlers() const override { return builder_.page_handlers; }
    Bridge& bridge() override { return *bridge_; }
    void route_downloads(WebKitWebView* view, std::function<void()> started) override;
    const LinkDownloadRule& link_download_rule() const override { return builder_.link_download_rule; }
    void page_load_changed(WebKitLoadEvent event) override;
    bool holds_navigation(WebKitPolicyDecision* decision) override {
        return session_cookies_ && session_cookies_->hold_navigation(decision);
    }
    bool is_ending() const override { return ending_; }
    void window_event(Window& window, const WindowEvent& event, CloseRequest* close) override;
    void window_destroyed(Window& window) override;

    static void on_app_activate(GApplication*, gpointer self) noexcept;
    static int on_app_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) noexcept;
    static void on_window_is_active(GtkWindow* gtk_window, GParamSpec*, gpointer window) noexcept;
    void follow_window(Window& window);
    // The product name with the count, as the tray shows it: "Notes (3)".
    std::string counted_name() const;
    static void on_action_activate(GSimpleAction*, GVariant*, gpointer action) noexcept;
    static gboolean on_unix_signal(gpointer) noexcept;
    static gboolean on_exit_signal_fd(int fd, GIOCondition, gpointer) noexcept;
    void network_process_ended();
    static gboolean on_tray_idle(gpointer self) noexcept;
    void make_tray() noexcept;
    void end_on_signal();

    void activate();
    void export_actions();

    ShellSettings settings_;
    ApplicationBuilder builder_;
    GPtr<GtkApplication> gtk_app_;
    std::unique_ptr<Tray> tray_;
    guint tray_source_ = 0;
    std::unique_ptr<TrayHostWatch> tray_host_;  // until a tray host is there to show the tray
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<LauncherEntry> launcher_entry_;
    std::optional<long> count_;  // shown on the dock and the tray
    class Pages;
    std::shared_ptr<Pages> pages_;
    std::unique_ptr<Bridge> bridge_;
    GPtr<WebKitWebContext> web_context_;  // made with the first window, outlives every view
    // Made with the context, and gone before it.
    std::unique_ptr<SessionCookies> session_cookies_;
    NetworkProcessWatch network_process_{[this] { network_process_ended(); }};
    std::vector<std::unique_ptr<Window>> windows_;
    unsigned page_windows_opened_ = 0;  // numbers the labels of the windows that pages open
    bool activated_ = false;
    bool ending_ = false;  // a signal ends the program: windows close without asking their pages
    struct ShortcutBinding;
    std::vector<std::unique_ptr<ShortcutBinding>> shortcuts_;
    std::unique_ptr<ShortcutPortal> shortcut_portal_;
};

}  // namespace shell
