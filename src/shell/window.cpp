// The window and its web view: data directory, page scripts, the bridge's message handler,
// and the events that the application and its plug-ins follow.
#include "shell/window.h"

#include <gdk/gdkx.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <utility>

#include "shell/app.h"
#include "shell/assets.h"
#include "shell/cookies.h"
#include "shell/crash_recovery.h"
#include "shell/engine_downloads.h"
#include "shell/find_bar.h"
#include "shell/notifier.h"
#include "shell/page_requests_webkit.h"
#include "shell/popup.h"
#include "shell/tasks.h"
#include "util/admission.h"
#include "util/json.h"
#include "util/warning.h"

namespace shell {
namespace {

constexpr const char* kBridgeHandler = "trellin";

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

struct UserStyleSheetUnref {
    void operator()(WebKitUserStyleSheet* sheet) const noexcept { webkit_user_style_sheet_unref(sheet); }
};

// The engine applies a user style sheet without adding an element to the page, so the page's own
// markup and scripts never see it. A popup shares the window's content manager (see below); the
// engine (2.50) does not apply the manager's style sheets there, but a sheet could not tell a popup
// by its opener as the scripts do, so the description's blocked pages (the sign-in hosts) keep the
// popups out should it ever do so.
void add_style_sheets(WebKitUserContentManager* manager, const std::vector<PageStyleSheet>& sheets) {
    for (const PageStyleSheet& sheet : sheets) {
        std::vector<const char*> blocked;
        for (const std::string& pattern : sheet.blocked_pages) blocked.push_back(pattern.c_str());
        blocked.push_back(nullptr);
        std::unique_ptr<WebKitUserStyleSheet, UserStyleSheetUnref> style_sheet(
            webkit_user_style_sheet_new(sheet.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, blocked.data()));
        webkit_user_content_manager_add_style_sheet(manager, style_sheet.get());
    }
}

// A popup that the window opens (a sign-in provider's page) shares the window's user content
// manager: the engine gives related views the same one. Its documents have an opener and the
// window's never do, so the window's scripts stop at their first statement there: no API, no
// token, no page scripts. A guard that wrapped the script in a block would change the scope of
// its top-level declarations, which pages may override.
std::string only_without_opener(const std::string& source) {
    return "if (window.opener !== null) throw new Error(\"the app's scripts do not run in a popup\");\n" + source;
}

// The page's script API, in two copies: the one injected on the app's own origin holds the
// token in a closure; every other page gets the same API with no token, so its calls are refused.
// An allow-list pattern names a scheme and a host but no port, so the script itself compares
// the page's origin, port included, before it keeps the token.
void add_script_api(WebKitUserContentManager* manager, const std::string& api_source, const std::string& origin,
                    const std::string& token) {
    const auto own = util::uri_origin(origin);
    const std::string pattern = own ? own->scheme + "://" + own->url_host() + "/*" : std::string();
    const std::array<const char*, 2> own_site{pattern.c_str(), nullptr};
    std::string arguments = "(";
    util::json::append_quoted(arguments, token);
    arguments += ", ";
    util::json::append_quoted(arguments, own ? own->text() : std::string());
    arguments += ");";
    if (own) add_script(manager, only_without_opener(api_source + arguments), own_site.data(), nullptr);
    add_script(manager, only_without_opener(api_source + "(null, \"\");"), nullptr, own ? own_site.data() : nullptr);
}

// Hands the address to the desktop's default browser; a failure is only reported.
void open_in_browser(const char* uri) {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return;
    GErrorPtr error(raw);
    util::warn(std::string("opening ") + uri + " in the browser failed", error ? error->message : "unknown error");
}

// The engine keeps refusing every other certificate that fails its checks, on this host too.
void allow_test_certificate(WebKitWebContext* context, const TestCertificate& accepted) {
    GError* raw = nullptr;
    auto certificate = adopt(g_tls_certificate_new_from_pem(accepted.pem.c_str(), -1, &raw));
    GErrorPtr error(raw);
    if (!certificate) {
        util::warn("reading the test certificate failed", error ? error->message : "unknown error");
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), accepted.host.c_str());
}

GPtr<WebKitWebContext> make_context(const std::filesystem::path& data_directory, const PageHandlers& handlers) {
    const std::string data = data_directory.string(), cache = (data_directory / "cache").string();
    auto manager =
        adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       data.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
    auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    const std::string cookies = (data_directory / "cookies").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    register_asset_scheme(context.get());
    if (handlers.test_certificate) allow_test_certificate(context.get(), *handlers.test_certificate);
    if (!handlers.spelling_languages.empty()) {
        std::vector<const char*> languages;
        for (const std::string& language : handlers.spelling_languages) languages.push_back(language.c_str());
        languages.push_back(nullptr);
        webkit_web_context_set_spell_checking_enabled(context.get(), TRUE);
        webkit_web_context_set_spell_checking_languages(context.get(), languages.data());
    }
    // Notification.permission reads these synchronously, before any request could be answered.
    GList* allowed = nullptr;
    GList* denied = nullptr;
    for (const std::string& origin : handlers.notifications_allowed)
        allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
    for (const std::string& origin : handlers.notifications_denied)
        denied = g_list_prepend(denied, webkit_security_origin_new_for_uri(origin.c_str()));
    webkit_web_context_initialize_notification_permissions(context.get(), allowed, denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    return context;
}

}  // namespace

Window::Window(Application& app, WindowDescription description) : app_(app), label_(std::move(description.label)) {
    const PageHandlers& handlers = app.builder_.page_handlers;
    auto context = make_context(description.data_directory, handlers);
    content_manager_ = adopt(webkit_user_content_manager_new());
    const util::RemoteAccessRule& rule = app.settings().remote_access;
    const bool bridged =
        std::find(rule.window_labels.begin(), rule.window_labels.end(), label_) != rule.window_labels.end();
    add_script_api(content_manager_.get(), resource_text("/org/trellin/shell/api.js"), rule.origin,
                   bridged ? app.bridge_token_ : std::string());
    for (const std::string& script : description.initialization_scripts)
        add_script(content_manager_.get(), only_without_opener(script));
    add_style_sheets(content_manager_.get(), description.style_sheets);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), kBridgeHandler,
                                                                           nullptr);
    g_signal_connect(content_manager_.get(), "script-message-with-reply-received::trellin",
                     G_CALLBACK(on_manager_script_message), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                         content_manager_.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_user_agent(settings, description.user_agent.c_str());
    if (handlers.context_menu && handlers.context_menu({}).inspector)
        webkit_settings_set_enable_developer_extras(settings, TRUE);
    if (handlers.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_view_load_changed), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_button_press_event), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_view_create), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_view_decide_policy), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_view_script_dialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_view_print), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_view_context_menu), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_view_permission_request), this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(on_view_show_notification), this);
    recover_from_web_process_crashes(view_);
    if (const auto& decide = app.builder_.engine_download_handler)
        route_engine_downloads(
            view_, [decide, pages = app.pages()](std::string_view uri) { return decide(pages, uri); },
            app.builder_.link_download_rule);
    else
        route_engine_downloads(view_, [](std::string_view) { return std::unique_ptr<EngineDownload>(); });

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, description.title.c_str());
    gtk_window_set_icon_list(window_, app_icons());
    gtk_window_set_resizable(window_, description.resizable);
    if (description.fullscreen) gtk_window_fullscreen(window_);
    gtk_window_set_default_size(window_, static_cast<int>(description.width), static_cast<int>(description.height));
    gtk_window_set_keep_below(window_, FALSE);
    gtk_window_set_keep_above(window_, description.always_on_top);
    // The find bar floats over the page's top right corner, so opening it never reflows the page.
    find_bar_ = std::make_unique<FindBar>(view_);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), find_bar_->widget());
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_show(overlay);
    gtk_application_add_window(app.gtk_application(), window_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_window_delete_event), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_window_key_press_event), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_window_configure_event), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);

    webkit_web_view_load_uri(view_, resolve_app_location(description.url).c_str());
    if (description.visible) show();
}

Window::~Window() {
    stop_page_answer_timeout();
    popups_.clear();
    // The find bar lets go of the widgets it listens to while they are certainly alive: the
    // window's destruction below takes them with it.
    find_bar_.reset();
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
void Window::unminimize() { gtk_window_deiconify(window_); }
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

std::optional<Window::Point> Window::position() const {
    if (!display_has_global_positions()) return std::nullopt;
    Point point;
    gtk_window_get_position(window_, &point.x, &point.y);
    return point;
}

void Window::move(int x, int y) {
    if (display_has_global_positions()) gtk_window_move(window_, x, y);
}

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
        GdkRectangle area{}, work{};
        gdk_monitor_get_geometry(monitor, &area);
        gdk_monitor_get_workarea(monitor, &work);
        monitors.push_back(
            {area.x, area.y, area.width, area.height, gdk_monitor_get_scale_factor(monitor), work.width, work.height});
    }
    return monitors;
}

bool display_has_global_positions() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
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

void Window::close_asking_page() {
    // A page that neither answers nor asks within the limit (a hung web process) does not keep
    // the window open: it closes as if the page had agreed.
    if (!page_answer_timeout_)
        page_answer_timeout_ = g_timeout_add_seconds(kPageAnswerSeconds, on_page_answer_timeout, this);
    webkit_web_view_try_close(view_);
}

gboolean Window::on_page_answer_timeout(gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    window->page_answer_timeout_ = 0;
    window->close();
    return G_SOURCE_REMOVE;
}

void Window::stop_page_answer_timeout() {
    if (page_answer_timeout_) g_source_remove(std::exchange(page_answer_timeout_, 0));
}

void Window::go_back() { webkit_web_view_go_back(view_); }
void Window::go_forward() { webkit_web_view_go_forward(view_); }
void Window::open_find_bar() { find_bar_->open(); }

void Window::print() {
    auto operation = adopt(webkit_print_operation_new(view_));
    run_print_dialog(operation.get());
}

void Window::run_print_dialog(WebKitPrintOperation* operation) {
    if (print_settings_) webkit_print_operation_set_print_settings(operation, print_settings_.get());
    // The dialog runs a main loop of its own, in which a signal may close and delete this window.
    Application& app = app_;
    const std::string label = label_;
    const auto response = webkit_print_operation_run_dialog(operation, window_);
    if (app.find_window(label) != this) return;
    if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT)
        print_settings_ = retain(webkit_print_operation_get_print_settings(operation));
}

void Window::ask(const Prompt& prompt, std::function<void(PromptAnswer)> answer) {
    // A question from a hidden window would go unseen.
    show();
    gtk_window_deiconify(window_);
    focus();
    shell::ask(window_, prompt, std::move(answer));
}

void Window::close() {
    // Posted by label, not by pointer: the window may be gone by the time the loop gets to it.
    post_to_main([app = &app_, label = label_] {
        if (Window* window = app->find_window(label); window && window->window_)
            gtk_widget_destroy(GTK_WIDGET(window->window_));
    });
}

gboolean Window::on_window_delete_event(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    CloseRequest request(!window->app_.ending_);
    try {
        window->app_.window_event(*window, {WindowEvent::Kind::CloseRequested}, &request);
    } catch (...) {}
    return request.refused();
}

gboolean Window::on_window_configure_event(GtkWidget* widget, GdkEventConfigure*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    // Before the window is mapped its position is GTK's placeholder, not where the desktop put it.
    if (!gtk_widget_get_mapped(widget)) return FALSE;
    if (!display_has_global_positions()) {
        // GTK's position here is always its own placeholder: report the change as a resize.
        try {
            window->app_.window_event(*window, {WindowEvent::Kind::Resized}, nullptr);
        } catch (...) {}
        return FALSE;
    }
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
    window->stop_page_answer_timeout();
    g_signal_handlers_disconnect_by_data(window->view_, window);
    g_signal_handlers_disconnect_by_data(window->window_, window);
    window->window_ = nullptr;
    window->view_ = nullptr;
    try {
        window->app_.window_destroyed(*window);  // deletes the window: touch nothing after this
    } catch (...) {}
}

void Window::on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept {
    if (event == WEBKIT_LOAD_FINISHED) release_start_up_heap();
    // The URI at commit names the document that runs from now on; reading the view's URI when a
    // message arrives could name the next page while the old one is still running.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<Window*>(self)->committed_origin_ = uri ? util::uri_origin_text(uri) : std::string();
}

gboolean Window::on_view_button_press_event(GtkWidget*, GdkEventButton* event, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    // The mouse's side buttons, as X numbers them.
    if (event->type == GDK_BUTTON_PRESS && (event->button == 8 || event->button == 9)) {
        event->button == 8 ? window->go_back() : window->go_forward();
        return TRUE;
    }
    window->last_press_ = {event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                           event->time};
    return FALSE;
}

GtkWidget* Window::on_view_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) noexcept {
    // Only sign-in popups get a view; it is related to this one for window.opener, but has a
    // content manager of its own, so it never reaches this view's bridge.
    auto* window = static_cast<Window*>(self);
    try {
        const auto& allow = window->app_.builder_.page_handlers.popup;
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!allow || !uri || !allow(uri)) return nullptr;
        auto popup =
            std::make_unique<Popup>(view, window->window_, [app = &window->app_, label = window->label_](Popup* gone) {
                if (Window* owner = app->find_window(label))
                    std::erase_if(owner->popups_, [gone](const auto& owned) { return owned.get() == gone; });
            });
        GtkWidget* popup_view = GTK_WIDGET(popup->view());
        window->popups_.push_back(std::move(popup));
        return popup_view;
    } catch (...) {
        return nullptr;
    }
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

gboolean Window::on_window_key_press_event(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(event->keyval);
    if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_f) {
        window->open_find_bar();
        return TRUE;
    }
    if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_p) {
        window->print();
        return TRUE;
    }
    if (modifiers == GDK_MOD1_MASK && (key == GDK_KEY_Left || key == GDK_KEY_Right)) {
        key == GDK_KEY_Left ? window->go_back() : window->go_forward();
        return TRUE;
    }
    return window->find_bar_->handle_key(event);
}

void Window::on_view_close(WebKitWebView*, gpointer self) noexcept {
    // The page agreed to close, or never had a say.
    static_cast<Window*>(self)->close();
}

gboolean Window::on_view_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) noexcept {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    auto* window = static_cast<Window*>(self);
    window->stop_page_answer_timeout();  // the page has answered: the user decides now
    std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(dialog), webkit_script_dialog_unref);
    try {
        window->ask({.title = "Leave page?",
                     .question = "Leave page?",
                     .detail = "Changes that you made may not be saved.",
                     .yes_label = "_Leave",
                     .no_label = "_Stay"},
                    [held](PromptAnswer answer) {
                        webkit_script_dialog_confirm_set_confirmed(held.get(), answer == PromptAnswer::Yes);
                        webkit_script_dialog_close(held.get());
                    });
    } catch (...) {
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        webkit_script_dialog_close(dialog);
    }
    return TRUE;
}

gboolean Window::on_view_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) noexcept {
    // window.print() gets the same dialog, with the same remembered settings, as Ctrl+P; it must
    // run the engine's own operation, which the page's script is waiting for.
    static_cast<Window*>(self)->run_print_dialog(operation);
    return TRUE;
}

gboolean Window::on_view_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                      gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    try {
        const auto& decide = window->app_.builder_.page_handlers.context_menu;
        if (!decide) return FALSE;
        ContextMenuRequest request;
        if (webkit_hit_test_result_context_is_link(hit))
            if (const char* uri = webkit_hit_test_result_get_link_uri(hit)) request.link_uri = uri;
        apply_context_menu_choice(menu, decide(request), request.link_uri);
    } catch (...) {}
    return FALSE;
}

gboolean Window::on_view_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    auto held = retain(request);
    try {
        const auto& decide = window->app_.builder_.page_handlers.permission;
        const PermissionKind kind = permission_kind(request);
        if (!decide || kind == PermissionKind::Other) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        auto shared = std::shared_ptr<WebKitPermissionRequest>(held.release(), g_object_unref);
        decide(*window, {util::web_origin(window->committed_origin_), kind}, [shared](bool allowed) {
            allowed ? webkit_permission_request_allow(shared.get()) : webkit_permission_request_deny(shared.get());
        });
    } catch (...) {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

gboolean Window::on_view_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    try {
        window->app_.notifier().show(window->label_, notification);
    } catch (...) {}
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
