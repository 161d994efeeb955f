// The application: runs GTK's main loop, owns the one web context, the bridge and the windows,
// routes window events and signals, and ends the way closing the last window does.
#include "shell/app.h"

#include <gdk/gdkx.h>
#include <keybinder.h>
#include <malloc.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib-unix.h>

#include "shell/crash_recovery.h"
#include "shell/tasks.h"
#include "shell/web_context.h"
#include "util/accelerator.h"
#include "util/fatal.h"
#include "util/guarded.h"
#include "util/warning.h"

namespace shell {
namespace {

// The application whose loop runs, for the signal handlers installed before it existed.
Application* running_application = nullptr;

gboolean on_start_up_heap_idle(gpointer) noexcept {
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

// Start-up (the theme, fonts, the engine's set-up, the first page) leaves free holes in the heap
// that the allocator keeps for later; once the first page has loaded and the loop is idle they
// go back to the system: about 2 MiB for the rest of the session.
void release_start_up_heap() {
    static bool released = false;
    if (!std::exchange(released, true)) g_idle_add_full(G_PRIORITY_LOW, on_start_up_heap_idle, nullptr, nullptr);
}

bool session_bus_available() {
    g_autoptr(GError) error = nullptr;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    return bus != nullptr;
}

}  // namespace

// The application's pages as tasks see them: posting goes through the main loop, and only
// there is the application looked at, so a task that ends after it finds nothing to touch.
class Application::Pages final : public ScriptEvaluator, public std::enable_shared_from_this<Pages> {
public:
    explicit Pages(Application& app) : app_(&app) {}
    void detach() { app_ = nullptr; }  // main thread

    void evaluate_script(std::string_view window_label, std::string script) override {
        post_to_main([self = shared_from_this(), label = std::string(window_label), script = std::move(script)] {
            if (!self->app_) return;
            if (Window* window = self->app_->find_window(label)) window->evaluate_script(script);
        });
    }

    void read_cookies(std::string_view window_label, std::string url,
                      std::function<void(std::vector<util::HttpCookie>)> done) override {
        post_to_main([self = shared_from_this(), label = std::string(window_label), url = std::move(url),
                      done = std::move(done)]() mutable {
            if (!self->app_) return;  // nothing may start now: `done` goes unrun
            Window* window = self->app_->find_window(label);
            if (!window) return done({});
            window->read_cookies(url, std::move(done));
        });
    }

    void download_in_view(std::string_view window_label, std::string url) override {
        post_to_main([self = shared_from_this(), label = std::string(window_label), url = std::move(url)] {
            if (!self->app_) return;
            Window* window = self->app_->find_window(label);
            if (!window) return;
            // The engine holds the download until it ends; the view's download handler follows it.
            GPtr<WebKitDownload> download(webkit_web_view_download_uri(window->web_view(), url.c_str()));
        });
    }

private:
    Application* app_;  // read and cleared on the main thread only
};

struct Application::ShortcutBinding {
    std::string accelerator;
    std::function<void()> handler;

    static void on_keybinder_press(const char*, void* self) noexcept {
        util::guarded("the global shortcut failed", [self] { static_cast<ShortcutBinding*>(self)->handler(); });
    }
    ~ShortcutBinding() { keybinder_unbind(accelerator.c_str(), on_keybinder_press); }
};

Application::Application(ApplicationBuilder builder, ShellSettings settings)
    : settings_(std::move(settings)),
      builder_(std::move(builder)),
      pages_(std::make_shared<Pages>(*this)),
      bridge_(std::make_unique<Bridge>(settings_.remote_access, std::move(builder_.bridge_operations), pages_)) {}

Application::~Application() {
    if (tray_source_) g_source_remove(tray_source_);
    tray_host_.reset();
    pages_->detach();
    shortcut_portal_.reset();
    shortcuts_.clear();
    windows_.clear();
    notifier_.reset();
}

Notifier& Application::notifier() {
    if (!notifier_)
        notifier_ = std::make_unique<Notifier>(
            settings_.product_name, settings_.app_id,
            [this](const std::string& label, const std::string& activation_token) {
                // A service worker's notification belongs to no window:
                // it brings the main one.
                Window* window =
                    label.empty() ? (windows_.empty() ? nullptr : windows_.front().get()) : find_window(label);
                if (window) window->bring_forward(activation_token);
            });
    return *notifier_;
}

std::shared_ptr<ScriptEvaluator> Application::pages() const { return pages_; }

std::expected<int, std::string> Application::run(ApplicationBuilder builder, ShellSettings settings) {
    g_set_prgname(settings.app_id.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY names a usable one)");
    // Both halves of the X11 WM_CLASS are the identifier that the desktop entry names; left to
    // itself, GDK's initialisation makes the class a capitalised copy of the program name.
    gdk_set_program_class(settings.app_id.c_str());
    Application app(std::move(builder), std::move(settings));
    catch_exit_signals();
    running_application = &app;
    struct Forget {
        ~Forget() { running_application = nullptr; }
    } forget;

    // Without a session bus there is no single-instance check to make: start on our own. A later
    // start hands its command line to the running app, which answers it, and exits.
    const auto flags = (session_bus_available() ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE) |
                       G_APPLICATION_HANDLES_COMMAND_LINE;
    app.gtk_app_ = adopt(gtk_application_new(app.settings_.app_id.c_str(), static_cast<GApplicationFlags>(flags)));
    g_signal_connect(app.gtk_app_.get(), "activate", G_CALLBACK(on_app_activate), &app);
    g_signal_connect(app.gtk_app_.get(), "command-line", G_CALLBACK(on_app_command_line), &app);
    app.export_actions();

    std::vector<char*> argv;
    for (std::string& argument : app.builder_.arguments) argv.push_back(argument.data());
    if (argv.empty()) argv.push_back(app.settings_.app_id.data());
    argv.push_back(nullptr);
    const int status =
        g_application_run(G_APPLICATION(app.gtk_app_.get()), static_cast<int>(argv.size() - 1), argv.data());
    if (app.session_cookies_) app.session_cookies_->save_before_exit();
    if (app.activated_)
        for (auto& plugin : app.builder_.plugins) plugin->exit(app);
    return status;
}

namespace {
// What an exported action's signal handler holds: the application and what to do.
struct ExportedAction {
    Application* app;
    std::function<void(Application&)> activate;
};
}  // namespace

void Application::export_actions() {
    for (ApplicationAction& description : builder_.actions) {
        auto action = adopt(g_simple_action_new(description.name.c_str(), nullptr));
        g_signal_connect_data(
            action.get(), "activate", G_CALLBACK(on_action_activate),
            new ExportedAction{this, std::move(description.activate)},
            [](gpointer data, GClosure*) { delete static_cast<ExportedAction*>(data); }, GConnectFlags{});
        g_action_map_add_action(G_ACTION_MAP(gtk_app_.get()), G_ACTION(action.get()));
    }
    builder_.actions.clear();
}

void Application::on_action_activate(GSimpleAction*, GVariant*, gpointer data) noexcept {
    auto* action = static_cast<ExportedAction*>(data);
    util::guarded("an action failed", [action] {
        // Requests can arrive before activation has built anything, or while the app ends.
        if (action->app->activated_ && action->activate) action->activate(*action->app);
    });
}

void Application::on_app_activate(GApplication*, gpointer self) noexcept {
    const bool started = util::guarded("starting the application failed", false, [self] {
        static_cast<Application*>(self)->activate();
        return true;
    });
    // A window half built is of no use to anyone; the failure has been reported already.
    if (!started) util::die("trellin: the application could not start");
}

int Application::on_app_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) noexcept {
    auto* app = static_cast<Application*>(self);
    const bool answered = util::guarded("answering the command line failed", false, [app, line] {
        if (!app->builder_.command_line) {
            app->activate();
            return true;
        }
        CommandLineCall call;
        int argc = 0;
        g_auto(GStrv) argv = g_application_command_line_get_arguments(line, &argc);
        for (int i = 1; i < argc; ++i) call.arguments.emplace_back(argv[i]);
        const char* directory = g_application_command_line_get_cwd(line);
        call.directory = directory ? directory : "/";
        call.first = !app->activated_;
        // The line is the starting program's until this handler returns.
        call.print_error = [line](const std::string& text) {
            g_application_command_line_printerr(line, "%s\n", text.c_str());
        };
        app->builder_.command_line(*app, call);
        if (!app->activated_) app->activate();
        return true;
    });
    if (!answered && !app->activated_) util::die("trellin: the application could not start");
    return 0;
}

void Application::activate() {
    if (activated_) {
        // A second start of the app: bring the running window forward instead.
        if (!windows_.empty()) windows_.front()->bring_forward();
        return;
    }
    activated_ = true;
    for (auto& plugin : builder_.plugins) plugin->initialize(*this);
    if (auto setup = std::exchange(builder_.setup, nullptr)) setup(*this);
    // The first page needs no tray: it is made once the loop has nothing more urgent to do, so
    // that loading the library and talking to the tray service never delay the window.
    if (builder_.tray) tray_source_ = g_idle_add_full(G_PRIORITY_LOW, on_tray_idle, this, nullptr);
}

gboolean Application::on_tray_idle(gpointer self) noexcept {
    auto* app = static_cast<Application*>(self);
    app->tray_source_ = 0;
    util::guarded("setting up the tray failed", [app] {
        // Made when the desktop can show it: at once on most desktops, never on one without a tray.
        GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(app->gtk_app_.get()));
        app->tray_host_ = std::make_unique<TrayHostWatch>(connection, [app] { app->make_tray(); });
    });
    return G_SOURCE_REMOVE;
}

void Application::make_tray() noexcept {
    util::guarded("setting up the tray failed", [this] {
        tray_ = Tray::create(*this, *builder_.tray, builder_.tray_handler);
        if (tray_ && count_) tray_->set_tooltip(counted_name());
    });
}

void Application::catch_exit_signals() {
    static const bool installed = [] {
        // Blocked rather than only caught: the engine's network and web processes inherit the
        // mask, so a signal sent to every process of the app at once (a session that ends)
        // cannot kill them before they have written what the page stored. They end when this
        // process ends, on their own terms. GLib's spawning clears the mask for every other
        // program the app starts.
        sigset_t exit_signals;
        sigemptyset(&exit_signals);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&exit_signals, signal);
        if (pthread_sigmask(SIG_BLOCK, &exit_signals, nullptr) == 0) {
            const int fd = signalfd(-1, &exit_signals, SFD_NONBLOCK | SFD_CLOEXEC);
            if (fd >= 0)
                g_unix_fd_add(fd, G_IO_IN, on_exit_signal_fd, nullptr);
            else
                util::warn("watching for exit signals failed", std::strerror(errno));
        }
        // Still caught as well, for a thread that was started before the mask was set.
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_unix_signal, nullptr);
        return true;
    }();
    (void)installed;
}

gboolean Application::on_exit_signal_fd(int fd, GIOCondition, gpointer) noexcept {
    signalfd_siginfo received{};
    while (::read(fd, &received, sizeof received) == static_cast<ssize_t>(sizeof received)) on_unix_signal(nullptr);
    return G_SOURCE_CONTINUE;
}

gboolean Application::on_unix_signal(gpointer) noexcept {
    // Only a running loop dispatches this; one that runs with no application is not ours to end.
    if (running_application) util::guarded("ending on a signal failed", [] { running_application->end_on_signal(); });
    return G_SOURCE_CONTINUE;
}

void Application::end_on_signal() {
    // The session is ending or the terminal closed: close the windows the way their close
    // buttons do, so the state is saved and the loop ends normally. With no window yet, or none
    // left, there is nothing to save and the loop is simply ended.
    ending_ = true;  // no window waits for its page to answer "Leave page?"
    const auto open = windows();
    if (open.empty()) return g_application_quit(G_APPLICATION(gtk_app_.get()));
    // The close request goes to the handlers directly, not through GTK's delete event: while a
    // modal question is over a window ("Leave page?" itself), its grab drops that event unseen.
    for (Window* window : open) {
        CloseRequest request(false);
        window_event(*window, {WindowEvent::Kind::CloseRequested}, &request);
        if (!request.refused()) window->close();
    }
}

std::expected<Window*, std::string> Application::build_window(WindowDescription description) {
    if (find_window(description.label))
        return std::unexpected("a window labelled \"" + description.label + "\" already exists");
    WindowHost& host = *this;
    windows_.push_back(std::make_unique<Window>(host, std::move(description)));
    Window* window = windows_.back().get();
    for (auto& plugin : builder_.plugins) plugin->window_created(*window);
    follow_window(*window);
    return window;
}

void Application::follow_window(Window& window) {
    g_signal_connect(window.gtk_window(), "notify::is-active", G_CALLBACK(on_window_is_active), &window);
}

void Application::on_window_is_active(GtkWindow* gtk_window, GParamSpec*, gpointer data) noexcept {
    auto* window = static_cast<Window*>(data);
    util::guarded("withdrawing the window's notifications failed", [&] {
        if (!gtk_window_is_active(gtk_window) || !running_application || !running_application->notifier_) return;
        running_application->notifier_->withdraw_shown_by(window->label());
    });
}

void Application::page_title_changed(Window& window, std::string_view title) {
    if (!builder_.title_changed || !window.is_open()) return;
    util::guarded("following the page's title failed", [&] { builder_.title_changed(*this, window, title); });
}

void Application::show_count(std::optional<long> count) {
    if (count_ == count) return;
    count_ = count;
    if (!launcher_entry_ && !builder_.desktop_file.empty() && gtk_app_)
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gtk_app_.get())))
            launcher_entry_ = std::make_unique<LauncherEntry>(bus, builder_.desktop_file);
    if (launcher_entry_) launcher_entry_->show_count(count);
    if (tray_) tray_->set_tooltip(counted_name());
}

std::string Application::counted_name() const {
    return count_ ? settings_.product_name + " (" + std::to_string(*count_) + ")" : settings_.product_name;
}

Window& Application::open_page_window(Window& opener, WebKitWebView* opener_view) {
    const Window::Size size = opener.inner_size();
    // Scripts, style sheets and the user agent come with the related view.
    WindowDescription description{
        .label = "page-window-" + std::to_string(++page_windows_opened_),
        .url = {},
        .title = {},
        .user_agent = {},
        .resizable = true,
        .visible = false,
        .fullscreen = false,
        .width = static_cast<double>(size.width),
        .height = static_cast<double>(size.height),
        .always_on_top = false,
        .initialization_scripts = {},
        .style_sheets = {},
        .opener_view = opener_view,
        .opener_origin = opener.committed_origin(),
    };
    WindowHost& host = *this;
    // The plug-ins never see it: a window a page opened is not part of the window state.
    windows_.push_back(std::make_unique<Window>(host, std::move(description)));
    follow_window(*windows_.back());
    return *windows_.back();
}

Window* Application::open_app_window(std::string_view main_label, const std::string& url) {
    Window* main = find_window(main_label);
    if (!main || !main->is_open()) return nullptr;
    // Related to the main view, as a window that its page opened: the engine then shares its
    // scripts and bridge, and the first address is routed like any window a page opens.
    Window& window = open_page_window(*main, main->web_view());
    webkit_web_view_load_uri(window.web_view(), url.c_str());
    return &window;
}

void Application::page_load_changed(WebKitLoadEvent event) {
    // A page has come through the network process: it runs now, also after a crash.
    if (event == WEBKIT_LOAD_COMMITTED) network_process_.watch();
    if (event == WEBKIT_LOAD_FINISHED) release_start_up_heap();
}

void Application::network_process_ended() {
    // The app's own end takes the network process with it; that is no crash.
    if (ending_) return;
    for (Window* window : windows())
        if (window->is_open()) recover_from_network_process_crash(window->web_view());
}

Window* Application::find_window(std::string_view label) const {
    for (const auto& window : windows_)
        if (window->label() == label) return window.get();
    return nullptr;
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> all;
    for (const auto& window : windows_) all.push_back(window.get());
    return all;
}

void Application::window_event(Window& window, const WindowEvent& event, CloseRequest* close) {
    if (!window.is_page_window())
        for (auto& plugin : builder_.plugins) plugin->window_event(window, event);
    if (builder_.window_event_handler) builder_.window_event_handler(*this, window, event, close);
}

void Application::window_destroyed(Window& window) {
    WindowEvent destroyed{WindowEvent::Kind::Destroyed};
    if (!window.is_page_window())
        for (auto& plugin : builder_.plugins) plugin->window_event(window, destroyed);
    std::erase_if(windows_, [&](const auto& owned) { return owned.get() == &window; });
}

bool Application::has_global_key_grabs() const { return GDK_IS_X11_DISPLAY(gdk_display_get_default()); }

bool Application::exports_actions() const {
    return gtk_app_ && g_application_get_dbus_connection(G_APPLICATION(gtk_app_.get())) != nullptr;
}

void Application::bind_portal_shortcuts(std::vector<PortalShortcut> shortcuts,
                                        ShortcutPortal::ActivatedHandler activated, ShortcutPortal::DoneHandler done) {
    GDBusConnection* connection = gtk_app_ ? g_application_get_dbus_connection(G_APPLICATION(gtk_app_.get())) : nullptr;
    if (!connection) {
        if (done) done(std::unexpected("there is no session bus"));
        return;
    }
    shortcut_portal_ = std::make_unique<ShortcutPortal>(connection, settings_.app_id, std::move(shortcuts),
                                                        std::move(activated), std::move(done));
}

std::expected<void, std::string> Application::register_global_shortcut(std::string_view accelerator,
                                                                       std::function<void()> handler) {
    auto parsed = util::parse_accelerator(accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    if (!has_global_key_grabs())
        return std::unexpected("this desktop session offers no global key grabs (they need X11)");
    static const bool initialised = (keybinder_init(), true);
    (void)initialised;
    auto binding = std::make_unique<ShortcutBinding>(ShortcutBinding{*parsed, std::move(handler)});
    if (!keybinder_bind(binding->accelerator.c_str(), ShortcutBinding::on_keybinder_press, binding.get())) {
        binding->accelerator.clear();
        return std::unexpected("the key combination \"" + std::string(accelerator) +
                               "\" cannot be grabbed; another program may hold it");
    }
    shortcuts_.push_back(std::move(binding));
    return {};
}

void Application::quit() { g_application_quit(G_APPLICATION(gtk_app_.get())); }

WebKitWebContext* Application::web_context() {
    if (web_context_) return web_context_.get();
    web_context_ = make_web_context(builder_.data_directory, builder_.page_handlers);
    session_cookies_ =
        SessionCookies::start(web_context_.get(), settings_.remote_access.origin, builder_.data_directory);
    // The engine shows a service worker's notifications itself, over this process's session bus.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gtk_app_.get())))
        notifier().take_engine_notifications(bus);
    return web_context_.get();
}

void Application::route_downloads(WebKitWebView* view, std::function<void()> started) {
    const auto& decide = builder_.engine_download_handler;
    if (!decide)
        return route_engine_downloads(
            view, [](std::string_view) { return std::unique_ptr<EngineDownload>(); }, std::move(started));
    route_engine_downloads(
        view, [decide, pages = pages()](std::string_view uri) { return decide(pages, uri); }, std::move(started));
}

}  // namespace shell
