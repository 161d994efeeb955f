// The window and its web view: data directory, page scripts, the bridge's message handler,
// and the events that the application and its plug-ins follow.
#include "shell/window.h"

#include <algorithm>
#include <array>

#include "shell/app.h"
#include "shell/assets.h"
#include "shell/cookies.h"
#include "shell/crash_recovery.h"
#include "shell/engine_downloads.h"
#include "shell/tasks.h"
#include "util/warning.h"

namespace shell {
namespace {

constexpr const char* kBridgeHandler = "trellin";

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* const* allow_list = nullptr,
                const char* const* block_list = nullptr) {
    std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, block_list));
    webkit_user_content_manager_add_script(manager, script.get());
}

// The page's script API, in two copies: the one injected on the app's own host holds the token
// in a closure; every other page gets the same API with no token, so its calls are refused.
void add_script_api(WebKitUserContentManager* manager, const std::string& api_source, const std::string& host,
                    const std::string& token) {
    const std::string http = "http://" + host + "/*", https = "https://" + host + "/*";
    const std::array<const char*, 3> own_host{http.c_str(), https.c_str(), nullptr};
    add_script(manager, api_source + "(\"" + token + "\");", own_host.data(), nullptr);
    add_script(manager, api_source + "(null);", nullptr, own_host.data());
}

// Hands the address to the desktop's default browser; a failure is only reported.
void open_in_browser(const char* uri) {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return;
    GErrorPtr error(raw);
    util::warn(std::string("opening ") + uri + " in the browser failed", error ? error->message : "unknown error");
}

GPtr<WebKitWebContext> make_context(const std::filesystem::path& data_directory) {
    const std::string data = data_directory.string(), cache = (data_directory / "cache").string();
    auto manager =
        adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       data.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
    auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    const std::string cookies = (data_directory / "cookies").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    register_asset_scheme(context.get());
    return context;
}

}  // namespace

Window::Window(Application& app, WindowDescription description) : app_(app), label_(std::move(description.label)) {
    auto context = make_context(description.data_directory);
    content_manager_ = adopt(webkit_user_content_manager_new());
    const util::RemoteAccessRule& rule = app.settings().remote_access;
    const bool bridged =
        std::find(rule.window_labels.begin(), rule.window_labels.end(), label_) != rule.window_labels.end();
    add_script_api(content_manager_.get(), resource_text("/org/trellin/shell/api.js"), rule.host,
                   bridged ? app.bridge_token_ : std::string());
    for (const std::string& script : description.initialization_scripts) add_script(content_manager_.get(), script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), kBridgeHandler,
                                                                           nullptr);
    g_signal_connect(content_manager_.get(), "script-message-with-reply-received::trellin",
                     G_CALLBACK(on_manager_script_message), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                         content_manager_.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_user_agent(settings, description.user_agent.c_str());
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_view_load_changed), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_button_press_event), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_view_create), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_view_decide_policy), this);
    recover_from_web_process_crashes(view_);
    if (const auto& decide = app.builder_.engine_download_handler)
        route_engine_downloads(
            view_, [decide, pages = app.pages()](std::string_view uri) { return decide(pages, uri); },
            app.builder_.link_download_rule);
    else
        route_engine_downloads(view_, [](std::string_view) { return std::unique_ptr<EngineDownload>(); });

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, description.title.c_str());
    gtk_window_set_icon(window_, app_icon());
    gtk_window_set_resizable(window_, description.resizable);
    if (description.fullscreen) gtk_window_fullscreen(window_);
    gtk_window_set_default_size(window_, static_cast<int>(description.width), static_cast<int>(description.height));
    gtk_window_set_keep_below(window_, FALSE);
    gtk_window_set_keep_above(window_, description.always_on_top);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_application_add_window(app.gtk_application(), window_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_window_delete_event), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_window_configure_event), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);

    webkit_web_view_load_uri(view_, resolve_app_location(description.url).c_str());
    if (description.visible) show();
}

Window::~Window() {
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    if (window_) {
        g_signal_handlers_disconnect_by_data(view_, this);
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

void Window::show() { gtk_widget_show(GTK_WIDGET(window_)); }
void Window::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
void Window::focus() { gtk_window_present(window_); }
void Window::minimize() { gtk_window_iconify(window_); }
bool Window::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

bool Window::is_maximized() const { return gtk_window_is_maximized(window_) != FALSE; }
void Window::maximize() { gtk_window_maximize(window_); }
bool Window::is_decorated() const { return gtk_window_get_decorated(window_) != FALSE; }
void Window::set_decorated(bool decorated) { gtk_window_set_decorated(window_, decorated); }

Window::Size Window::inner_size() const {
    Size size;
    gtk_window_get_size(window_, &size.width, &size.height);
    return size;
}

void Window::resize(int width, int height) { gtk_window_resize(window_, std::max(1, width), std::max(1, height)); }

Window::Point Window::position() const {
    Point point;
    gtk_window_get_position(window_, &point.x, &point.y);
    return point;
}

void Window::move(int x, int y) { gtk_window_move(window_, x, y); }

int Window::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

std::optional<int> Window::monitor_scale_factor() const {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (!surface) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), surface);
    if (!monitor) return std::nullopt;
    return gdk_monitor_get_scale_factor(monitor);
}

std::vector<MonitorArea> display_monitors() {
    std::vector<MonitorArea> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        monitors.push_back({area.x, area.y, area.width, area.height, gdk_monitor_get_scale_factor(monitor)});
    }
    return monitors;
}

void Window::set_fullscreen(bool fullscreen) {
    if (fullscreen)
        gtk_window_fullscreen(window_);
    else
        gtk_window_unfullscreen(window_);
}

void Window::start_dragging() {
    if (last_press_.button == 0) return;
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x_root, last_press_.y_root,
                               last_press_.time);
}

void Window::evaluate_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Window::read_cookies(const std::string& url, std::function<void(std::vector<util::HttpCookie>)> done) {
    if (!view_) return done({});
    read_view_cookies(view_, url, std::move(done));
}

void Window::request_close() { gtk_window_close(window_); }

void Window::close() {
    // Posted by label, not by pointer: the window may be gone by the time the loop gets to it.
    post_to_main([app = &app_, label = label_] {
        if (Window* window = app->find_window(label); window && window->window_)
            gtk_widget_destroy(GTK_WIDGET(window->window_));
    });
}

gboolean Window::on_window_delete_event(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    CloseRequest request;
    try {
        window->app_.window_event(*window, {WindowEvent::Kind::CloseRequested}, &request);
    } catch (...) {}
    return request.refused();
}

gboolean Window::on_window_configure_event(GtkWidget* widget, GdkEventConfigure*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    // Before the window is mapped its position is GTK's placeholder, not where the desktop put it.
    if (!gtk_widget_get_mapped(widget)) return FALSE;
    int x = 0, y = 0;
    gtk_window_get_position(window->window_, &x, &y);
    const int scale = gtk_widget_get_scale_factor(widget);
    x *= scale;
    y *= scale;
    const bool moved = !window->has_position_ || x != window->last_x_ || y != window->last_y_;
    window->has_position_ = true;
    window->last_x_ = x;
    window->last_y_ = y;
    try {
        if (moved)
            window->app_.window_event(*window, {WindowEvent::Kind::Moved, x, y}, nullptr);
        else
            window->app_.window_event(*window, {WindowEvent::Kind::Resized}, nullptr);
    } catch (...) {}
    return FALSE;
}

gboolean Window::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) noexcept {
    static_cast<Window*>(self)->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
}

void Window::on_window_destroy(GtkWidget*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    g_signal_handlers_disconnect_by_data(window->view_, window);
    g_signal_handlers_disconnect_by_data(window->window_, window);
    window->window_ = nullptr;
    window->view_ = nullptr;
    try {
        window->app_.window_destroyed(*window);  // deletes the window: touch nothing after this
    } catch (...) {}
}

void Window::on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept {
    // The URI at commit names the document that runs from now on; reading the view's URI when a
    // message arrives could name the next page while the old one is still running.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<Window*>(self)->committed_host_ = uri ? util::uri_host(uri) : std::string();
}

gboolean Window::on_view_button_press_event(GtkWidget*, GdkEventButton* event, gpointer self) noexcept {
    auto& press = static_cast<Window*>(self)->last_press_;
    press = {event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
    return FALSE;
}

GtkWidget* Window::on_view_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
    // No popup views: a related view would share this view's bridge.
    return nullptr;
}

gboolean Window::on_view_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer) noexcept {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && util::may_open_externally(uri)) open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean Window::on_manager_script_message(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    try {
        window->app_.bridge_message(*window, message, reply);
    } catch (...) {
        // bridge_message has answered the page already, whatever happened after that.
    }
    return TRUE;
}

}  // namespace shell
