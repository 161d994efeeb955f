// The application: runs GTK's main loop, owns the windows, routes bridge messages, window
// events and signals, and ends the way closing the last window does.
#include "shell/app.h"

#include <gdk/gdkx.h>
#include <keybinder.h>
#include <sys/random.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <glib-unix.h>

#include "shell/tasks.h"
#include "util/accelerator.h"
#include "util/warning.h"

extern "C" void trellin_shared_resources_register_resource(void);

namespace shell {
namespace {

void register_shared_resources() {
    static const bool registered = (trellin_shared_resources_register_resource(), true);
    (void)registered;
}

// A fresh 128-bit token per process: only the copy of the script API that is injected on the
// app's own host knows it.
std::string make_bridge_token() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::fputs("trellin: no random bytes for the bridge token\n", stderr);
        std::abort();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

// The application whose loop runs, for the signal handlers installed before it existed.
Application* running_application = nullptr;

bool session_bus_available() {
    GErrorPtr error;
    GError* raw = nullptr;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    error.reset(raw);
    return bus != nullptr;
}

std::optional<std::string> string_field(JSCValue* object, const char* name) {
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

// Answers a page call on the main thread, whichever thread settles it. The WebKit reply is
// released on the main thread as well, or with the process if the loop has ended by then.
Reply reply_to_page(JSCValue* message, WebKitScriptMessageReply* reply) {
    struct Pending {
        WebKitScriptMessageReply* reply;
        GPtr<JSCContext> context;
        ~Pending() { webkit_script_message_reply_unref(reply); }
    };
    auto pending =
        std::make_shared<Pending>(webkit_script_message_reply_ref(reply), retain(jsc_value_get_context(message)));
    return Reply([pending](Reply::Outcome outcome) {
        post_to_main([pending, outcome = std::move(outcome)] {
            if (outcome) {
                auto value = adopt(jsc_value_new_from_json(pending->context.get(), outcome->c_str()));
                webkit_script_message_reply_return_value(pending->reply, value.get());
            } else {
                webkit_script_message_reply_return_error_message(pending->reply, outcome.error().c_str());
            }
        });
    });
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

    std::vector<util::HttpCookie> cookies_for(std::string_view window_label, std::string url) override {
        using Cookies = std::vector<util::HttpCookie>;
        // Dropped unanswered (the loop has ended), the promise breaks and the wait ends at once.
        auto answer = std::make_shared<std::promise<Cookies>>();
        auto cookies = answer->get_future();
        post_to_main([self = shared_from_this(), label = std::string(window_label), url = std::move(url), answer] {
            Window* window = self->app_ ? self->app_->find_window(label) : nullptr;
            if (!window) return answer->set_value({});
            window->read_cookies(url, [answer](Cookies found) { answer->set_value(std::move(found)); });
        });
        if (cookies.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return {};
        try {
            return cookies.get();
        } catch (const std::future_error&) {
            return {};
        }
    }

private:
    Application* app_;  // read and cleared on the main thread only
};

struct Application::ShortcutBinding {
    std::string accelerator;
    std::function<void()> handler;

    static void on_keybinder_press(const char*, void* self) noexcept {
        try {
            static_cast<ShortcutBinding*>(self)->handler();
        } catch (...) {}
    }
    ~ShortcutBinding() { keybinder_unbind(accelerator.c_str(), on_keybinder_press); }
};

Application::Application(ApplicationBuilder builder, ShellSettings settings)
    : settings_(std::move(settings)),
      builder_(std::move(builder)),
      bridge_token_(make_bridge_token()),
      pages_(std::make_shared<Pages>(*this)) {}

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
        notifier_ =
            std::make_unique<Notifier>(settings_.product_name, settings_.app_id, [this](const std::string& label) {
                if (Window* window = find_window(label)) {
                    window->show();
                    gtk_window_deiconify(window->gtk_window());
                    window->focus();
                }
            });
    return *notifier_;
}

std::shared_ptr<ScriptEvaluator> Application::pages() const { return pages_; }

std::expected<int, std::string> Application::run(ApplicationBuilder builder, ShellSettings settings) {
    register_shared_resources();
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

    // Without a session bus there is no single-instance check to make: start on our own.
    const auto flags = session_bus_available() ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    app.gtk_app_ = adopt(gtk_application_new(app.settings_.app_id.c_str(), flags));
    g_signal_connect(app.gtk_app_.get(), "activate", G_CALLBACK(on_app_activate), &app);
    app.export_actions();

    const int status = g_application_run(G_APPLICATION(app.gtk_app_.get()), 0, nullptr);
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
    try {
        // Requests can arrive before activation has built anything, or while the app ends.
        if (action->app->activated_ && action->activate) action->activate(*action->app);
    } catch (const std::exception& e) {
        util::warn("an action failed", e.what());
    } catch (...) {}
}

void Application::on_app_activate(GApplication*, gpointer self) noexcept {
    try {
        static_cast<Application*>(self)->activate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trellin: %s\n", e.what());
        std::exit(1);
    }
}

void Application::activate() {
    if (activated_) {
        // A second start of the app: bring the running window forward instead.
        if (!windows_.empty()) {
            Window& window = *windows_.front();
            window.show();
            window.unminimize();
            window.focus();
        }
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
    try {
        // Made when the desktop can show it: at once on most desktops, never on one without a tray.
        GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(app->gtk_app_.get()));
        app->tray_host_ = std::make_unique<TrayHostWatch>(connection, [app] { app->make_tray(); });
    } catch (const std::exception& e) {
        util::warn("setting up the tray failed", e.what());
    }
    return G_SOURCE_REMOVE;
}

void Application::make_tray() noexcept {
    try {
        tray_ = Tray::create(*this, *builder_.tray, builder_.tray_handler);
    } catch (const std::exception& e) {
        util::warn("setting up the tray failed", e.what());
    }
}

void Application::catch_exit_signals() {
    static const bool installed = [] {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_unix_signal, nullptr);
        return true;
    }();
    (void)installed;
}

gboolean Application::on_unix_signal(gpointer) noexcept {
    // Only a running loop dispatches this; one that runs with no application is not ours to end.
    if (running_application) {
        try {
            running_application->end_on_signal();
        } catch (...) {}
    }
    return G_SOURCE_CONTINUE;
}

void Application::end_on_signal() {
    // The session is ending or the terminal closed: close the windows the way their close
    // buttons do, so the state is saved and the loop ends normally. With no window yet, or none
    // left, there is nothing to save and the loop is simply ended.
    ending_ = true;  // no window waits for its page to answer "Leave page?"
    const auto open = windows();
    if (open.empty()) return g_application_quit(G_APPLICATION(gtk_app_.get()));
    for (Window* window : open) window->request_close();
}

std::expected<Window*, std::string> Application::build_window(WindowDescription description) {
    if (find_window(description.label))
        return std::unexpected("a window labelled \"" + description.label + "\" already exists");
    windows_.push_back(std::unique_ptr<Window>(new Window(*this, std::move(description))));
    Window* window = windows_.back().get();
    for (auto& plugin : builder_.plugins) plugin->window_created(*window);
    return window;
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
    for (auto& plugin : builder_.plugins) plugin->window_event(window, event);
    if (builder_.window_event_handler) builder_.window_event_handler(*this, window, event, close);
}

void Application::window_destroyed(Window& window) {
    WindowEvent destroyed{WindowEvent::Kind::Destroyed};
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

void Application::exit_now(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

void Application::bridge_message(Window& window, JSCValue* message, WebKitScriptMessageReply* js_reply) {
    Reply reply = reply_to_page(message, js_reply);
    try {
        route_bridge_message(window, message, reply);
    } catch (const std::exception& e) {
        reply.reject(std::string("the native side failed: ") + e.what());
    } catch (...) {
        reply.reject("the native side failed");
    }
}

void Application::route_bridge_message(Window& window, JSCValue* message, Reply& reply) {
    if (!jsc_value_is_object(message)) return reply.reject("a bridge message must be an object");
    const auto token = string_field(message, "token");
    const auto operation = string_field(message, "op");
    const auto payload = string_field(message, "payload").value_or("");
    const util::RemoteAccessRule& rule = settings_.remote_access;
    if (auto admitted =
            util::admit(rule, {window.label(), window.committed_origin(), token && *token == bridge_token_});
        !admitted)
        return reply.reject(admitted.error());

    if (operation == "invoke") {
        const auto name = string_field(message, "cmd").value_or("");
        if (!builder_.command_handler) return reply.reject("command " + name + " not found");
        return builder_.command_handler(CommandMessage{name, payload, pages_, std::move(reply)});
    }
    if (!rule.script_api) return reply.reject("the script API is not enabled for this site");
    if (operation == "openExternal") {
        if (!util::may_open_externally(payload))
            return reply.reject("only http, https and mailto addresses open outside the app: " + payload);
        GError* raw = nullptr;
        if (!g_app_info_launch_default_for_uri(payload.c_str(), nullptr, &raw)) {
            GErrorPtr error(raw);
            return reply.reject(error->message);
        }
        return reply.resolve("null");
    }
    if (operation == "startDragging") {
        window.start_dragging();
        return reply.resolve("null");
    }
    if (operation == "isFullscreen") return reply.resolve(window.is_fullscreen() ? "true" : "false");
    if (operation == "setFullscreen") {
        window.set_fullscreen(payload == "true");
        return reply.resolve("null");
    }
    reply.reject("unknown bridge operation \"" + operation.value_or("") + "\"");
}

GList* app_icons() {
    // The pixels stay in the executable's read-only data: nothing is decoded or copied here.
    static GList* icons = [] {
        register_shared_resources();
        GList* list = nullptr;
        for (int size : {32, 64, 128}) {
            const std::string path = "/org/trellin/icon-" + std::to_string(size) + ".rgba";
            GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
            if (!bytes) continue;
            list = g_list_append(
                list, gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4));
        }
        return list;
    }();
    return icons;
}

GBytes* resource_bytes(const char* path) {
    register_shared_resources();
    return g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::string resource_text(const char* path) {
    GBytesPtr bytes(resource_bytes(path));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

}  // namespace shell
