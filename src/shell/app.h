// The application: GTK's main loop on the main thread, its windows, tray, plug-ins and bridge.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"
#include "shell/engine_downloads.h"
#include "shell/gobject.h"
#include "shell/plugin.h"
#include "shell/tray.h"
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

// A close request that its handlers may refuse.
class CloseRequest {
public:
    void refuse() { refused_ = true; }
    bool refused() const { return refused_; }

private:
    bool refused_ = false;
};

class Application;
using SetupStep = std::function<void(Application&)>;
using WindowEventHandler = std::function<void(Application&, Window&, const WindowEvent&, CloseRequest*)>;
// Decides about a download that a window's engine starts; gets the application's pages, which
// the download may outlive, and the address fetched.
using EngineDownloadHandler =
    std::function<std::unique_ptr<EngineDownload>(std::shared_ptr<ScriptEvaluator> pages, std::string_view uri)>;

struct ApplicationBuilder {
    std::optional<TrayDescription> tray;
    TrayHandler tray_handler;
    std::vector<std::unique_ptr<Plugin>> plugins;
    CommandHandler command_handler;
    SetupStep setup;
    WindowEventHandler window_event_handler;
    EngineDownloadHandler engine_download_handler;  // none: engine downloads are cancelled
    LinkDownloadRule link_download_rule;            // none: every link is shown, none saved
};

class Application final {
public:
    // Builds the application and runs its main loop until the last window is gone; returns the
    // exit status, or the error that kept the application from running.
    static std::expected<int, std::string> run(ApplicationBuilder builder, ShellSettings settings);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    const ShellSettings& settings() const { return settings_; }
    GtkApplication* gtk_application() const { return gtk_app_.get(); }

    std::expected<Window*, std::string> build_window(WindowDescription description);
    Window* find_window(std::string_view label) const;
    std::vector<Window*> windows() const;

    // Calls the handler on the main thread whenever the accelerator is pressed anywhere.
    std::expected<void, std::string> register_global_shortcut(std::string_view accelerator,
                                                              std::function<void()> handler);

    // The registered plug-in of type P, or null.
    template <class P>
    P* find_plugin() const {
        for (const auto& plugin : builder_.plugins)
            if (auto* found = dynamic_cast<P*>(plugin.get())) return found;
        return nullptr;
    }

    // Ends the process at once with the status: no further events, no exit hooks.
    [[noreturn]] void exit_now(int status);

    // Evaluates page scripts by window label from any thread; what is posted after the
    // application has ended is dropped.
    std::shared_ptr<ScriptEvaluator> pages() const;

private:
    friend class Window;
    explicit Application(ApplicationBuilder builder, ShellSettings settings);

    static void on_app_activate(GApplication*, gpointer self) noexcept;
    static gboolean on_unix_signal(gpointer self) noexcept;

    void activate();
    void window_event(Window& window, const WindowEvent& event, CloseRequest* close);
    void window_destroyed(Window& window);
    // Answers one page call exactly once, also when routing it throws.
    void bridge_message(Window& window, JSCValue* message, WebKitScriptMessageReply* js_reply);
    void route_bridge_message(Window& window, JSCValue* message, Reply& reply);

    ShellSettings settings_;
    ApplicationBuilder builder_;
    GPtr<GtkApplication> gtk_app_;
    std::unique_ptr<Tray> tray_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::string bridge_token_;
    class Pages;
    std::shared_ptr<Pages> pages_;
    bool activated_ = false;
    struct ShortcutBinding;
    std::vector<std::unique_ptr<ShortcutBinding>> shortcuts_;
};

// The app's icon, from the embedded picture; shared, never null.
GdkPixbuf* app_icon();

// The text of an embedded file, by resource path.
std::string resource_text(const char* path);

}  // namespace shell
