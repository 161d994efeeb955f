// The window and its web view: page scripts, its share of the bridge, its own keys, and the
// events that the host and its plug-ins follow.
#include "shell/window.h"

#include <algorithm>
#include <utility>

#include "shell/assets.h"
#include "shell/cookies.h"
#include "shell/crash_recovery.h"
#include "shell/drawing.h"
#include "shell/find_bar.h"
#include "shell/memory.h"
#include "shell/new_windows.h"
#include "shell/notifier.h"
#include "shell/page_requests_webkit.h"
#include "shell/page_window_gate.h"
#include "shell/popup.h"
#include "shell/resources.h"
#include "shell/tasks.h"
#include "util/admission.h"
#include "util/contract.h"
#include "util/guarded.h"

namespace shell {
namespace {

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

}  // namespace

Window::Window(WindowHost& host, WindowDescription description)
    : host_(host),
      label_(std::move(description.label)),
      page_window_(description.opener_view != nullptr),
      opener_origin_(description.opener_origin) {
    build_view(description);
    // The first page starts before the window's widgets are built, so that the engine starts its
    // web process while GTK builds them.
    if (!page_window_) webkit_web_view_load_uri(view_, resolve_app_location(description.url).c_str());
    build_widgets(description);

    closing_view_ = std::make_unique<ClosingView>(view_);
    closing_ = std::make_unique<CloseProtocol>(*closing_view_, [this] { destroy_after_event(); });
    if (page_window_)
        gate_ = std::make_shared<PageWindowGate>(
            PageWindowGate::Actions{.show = [this] { show(), focus(); }, .close = [this] { close(); }});
    new_windows_ = std::make_unique<NewWindows>(
        view_,
        NewWindows::Setup{
            .rule = host.page_handlers().new_window,
            .page_origin = [this] { return committed_origin_; },
            .opener_origin = description.opener_origin,
            .saved_link = host.link_download_rule(),
            .parent = window_,
            .gate = gate_.get(),
            .hold_navigation = [this](WebKitPolicyDecision* decision) { return host_.holds_navigation(decision); },
            .open_page_window =
                [this](WebKitWebView* opener) { return host_.open_page_window(*this, opener).web_view(); }});
    // The view can outlive the window by a moment; the gate cannot.
    host.route_downloads(view_, [gate = std::weak_ptr<PageWindowGate>(gate_)] {
        if (auto open = gate.lock()) open->download_started();
    });
    if (!page_window_ && description.visible) show();
}

void Window::build_view(const WindowDescription& description) {
    if (page_window_) {
        // The related view comes with its opener's context, settings and user content manager;
        // messages from its pages reach the opener's share of the bridge.
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(description.opener_view));
        g_signal_connect(view_, "ready-to-show", G_CALLBACK(on_view_ready_to_show), this);
    } else {
        content_manager_ = adopt(webkit_user_content_manager_new());
        bridge_ = host_.bridge().connect(content_manager_.get(), *this);
        for (const PageScript& script : description.initialization_scripts)
            host_.bridge().add_page_script(content_manager_.get(), script);
        add_style_sheets(content_manager_.get(), description.style_sheets);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host_.web_context(),
                                             "user-content-manager", content_manager_.get(), nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_user_agent(settings, description.user_agent.c_str());
        apply_drawing(settings, process_drawing());
        const PageHandlers& handlers = host_.page_handlers();
        if (handlers.context_menu && handlers.context_menu({}).inspector)
            webkit_settings_set_enable_developer_extras(settings, TRUE);
        if (handlers.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        webkit_settings_set_enable_media_stream(settings, TRUE);
    }
    // The other load-changed handler is the error page's (load_failure.cpp).
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_view_load_changed), this);
    // Task bars, Alt+Tab and the window manager show the page's title: a chat's unread count, the
    // file an editor has open.
    g_signal_connect(view_, "notify::title", G_CALLBACK(on_view_title), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_button_press_event), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_view_script_dialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_view_print), this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(on_view_show_notification), this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(on_view_scroll_event), this);
    // After the view's own handler, which lets a key press through only once the page has had it
    // and left it alone: the window's keys are the page's first. The error page's Ctrl+R and F5
    // come before the view's handler (load_failure.cpp).
    g_signal_connect_after(view_, "key-press-event", G_CALLBACK(on_view_key_press_event), this);
    answer_page_requests(view_, host_.page_handlers(), *this);
    recover_from_web_process_crashes(view_);
    recover_from_load_failures(view_, host_.product_name());
}

void Window::build_widgets(const WindowDescription& description) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    untitled_ = description.title.empty() ? host_.product_name() : description.title;
    gtk_window_set_title(window_, untitled_.c_str());
    gtk_window_set_icon_list(window_, app_icons());
    gtk_window_set_resizable(window_, description.resizable);
    if (description.fullscreen) gtk_window_fullscreen(window_);
    gtk_window_set_default_size(window_, static_cast<int>(description.width), static_cast<int>(description.height));
    gtk_window_set_keep_below(window_, FALSE);
    gtk_window_set_keep_above(window_, description.always_on_top);
    // The find bar floats over the page's top right corner, so opening it never reflows the page.
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_show(overlay_);
    // A window a page opened never keeps the program running: it goes with the application.
    if (!page_window_) gtk_application_add_window(host_.gtk_application(), window_);
    release_memory_while_hidden(window_, host_.web_context());
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_window_delete_event), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_window_key_press_event), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_window_configure_event), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
}

// The window goes one of two ways: deleted while its widgets live (the application ends), or
// after GTK has destroyed them (on_window_destroy). Both let go here first.
Window::~Window() {
    if (window_) {
        let_go_of_widgets();
        gtk_widget_destroy(GTK_WIDGET(std::exchange(window_, nullptr)));
    }
}

void Window::let_go_of_widgets() {
    closing_view_->let_go();
    new_windows_.reset();  // takes the sign-in popups with it
    gate_.reset();
    find_bar_.reset();
    bridge_.reset();
    stop_answering_page_requests(view_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
}

void Window::show() { gtk_widget_show(GTK_WIDGET(window_)); }
void Window::bring_forward(const std::string& activation_token) {
    show();
    unminimize();
    // GTK hands the token to the desktop: _NET_STARTUP_ID on X11, xdg-activation on Wayland.
    if (!activation_token.empty()) gtk_window_set_startup_id(window_, activation_token.c_str());
    focus();
}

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

std::optional<int> Window::monitor_scale_factor() const { return shell::monitor_scale_factor(window_); }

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
    read_view_cookies(view_, url, committed_origin_, std::move(done));
}

void Window::request_close() { gtk_window_close(window_); }

void Window::close_asking_page() { closing_->close_asking_page(); }

void Window::ask_page_to_close(CloseProtocol::Decided decided) { closing_->ask_page(std::move(decided)); }

Window::ClosingView::~ClosingView() { let_go(); }

void Window::ClosingView::let_go() { g_cancellable_cancel(cancellable_.get()); }

void Window::ClosingView::when_page_answered(std::function<void()> answered) {
    // In a script world of its own, so that nothing of the page sees it or can stop it. The web
    // process handles it after the close, so its answer comes once the page's has.
    webkit_web_view_evaluate_javascript(view_, "void 0", -1, "trellin-close", nullptr, cancellable_.get(),
                                        on_page_answered, new std::function<void()>(std::move(answered)));
}

void Window::ClosingView::on_page_answered(GObject* view, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the window is gone
    // Any other failure (the web process died) leaves nothing that could still ask.
    util::guarded("closing the window failed", *answered);
}

void Window::go_back() { webkit_web_view_go_back(view_); }
void Window::go_forward() { webkit_web_view_go_forward(view_); }
FindBar& Window::find_bar() {
    // Built when first asked for, since most windows never search.
    if (!find_bar_) {
        find_bar_ = std::make_unique<FindBar>(view_);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), find_bar_->widget());
    }
    return *find_bar_;
}

void Window::open_find_bar() { find_bar().open(); }
void Window::find_next() { find_bar().next(); }
void Window::find_previous() { find_bar().previous(); }

void Window::print() {
    auto operation = adopt(webkit_print_operation_new(view_));
    run_print_dialog(operation.get());
}

void Window::run_print_dialog(WebKitPrintOperation* operation) {
    if (print_settings_) webkit_print_operation_set_print_settings(operation, print_settings_.get());
    // The dialog runs a main loop of its own, in which a signal may close and delete this window.
    WindowHost& host = host_;
    const std::string label = label_;
    const auto response = webkit_print_operation_run_dialog(operation, window_);
    if (host.find_window(label) != this) return;
    if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT)
        print_settings_ = retain(webkit_print_operation_get_print_settings(operation));
}

void Window::zoom(ZoomStep step) {
    const auto& change = host_.page_handlers().zoom.step;
    if (!change || committed_origin_.empty()) return;
    webkit_web_view_set_zoom_level(view_, change(committed_origin_, step) / 100.0);
}

int Window::zoom_percent() const { return static_cast<int>(webkit_web_view_get_zoom_level(view_) * 100 + 0.5); }

void Window::apply_zoom() {
    const auto& level = host_.page_handlers().zoom.level;
    const int percent = level && !committed_origin_.empty() ? level(committed_origin_) : 100;
    webkit_web_view_set_zoom_level(view_, percent / 100.0);
}

namespace {
// The page's zoom as the page scripts once kept it, read and forgotten in a script world of the
// app's own; local storage is the origin's whatever the world.
constexpr const char* kReadPageZoom =
    "(() => { try { const zoom = localStorage.getItem('htmlZoom');"
    " if (zoom !== null) localStorage.removeItem('htmlZoom'); return zoom; } catch { return null; } })()";

struct PageZoomRead {
    WindowHost* host;
    std::string label, origin;
};
}  // namespace

void Window::take_over_page_zoom() {
    if (!host_.page_handlers().zoom.take_over || committed_origin_.empty()) return;
    webkit_web_view_evaluate_javascript(view_, kReadPageZoom, -1, "trellin-zoom", nullptr, nullptr, on_page_zoom_read,
                                        new PageZoomRead{&host_, label_, committed_origin_});
}

void Window::on_page_zoom_read(GObject* view, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<PageZoomRead> read(static_cast<PageZoomRead*>(data));
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value || !jsc_value_is_string(value)) return;
    GCharPtr stored(jsc_value_to_string(value));
    util::guarded("taking over the page's zoom failed", [&] {
        Window* window = read->host->find_window(read->label);
        const int percent = read->host->page_handlers().zoom.take_over(read->origin, stored.get());
        if (window && window->is_open() && window->committed_origin_ == read->origin)
            webkit_web_view_set_zoom_level(window->view_, percent / 100.0);
    });
}

gboolean Window::on_view_scroll_event(GtkWidget*, GdkEventScroll* event, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK ||
        !window->host_.page_handlers().zoom.step)
        return FALSE;
    double dx = 0, dy = 0;
    std::optional<ZoomStep> step;
    if (event->direction == GDK_SCROLL_UP) step = ZoomStep::In;
    if (event->direction == GDK_SCROLL_DOWN) step = ZoomStep::Out;
    if (event->direction == GDK_SCROLL_SMOOTH &&
        gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy) && dy != 0)
        step = dy < 0 ? ZoomStep::In : ZoomStep::Out;
    if (!step) return FALSE;
    util::guarded("zooming failed", [&] { static_cast<Window*>(self)->zoom(*step); });
    return TRUE;
}

void Window::ask(const Prompt& prompt, std::function<void(PromptAnswer)> answer) {
    // A question from a hidden window would go unseen.
    bring_forward();
    shell::ask(window_, prompt, std::move(answer));
}

void Window::close() { closing_->close(); }

void Window::destroy_after_event() {
    // Posted by label, not by pointer: the window may be gone by the time the loop gets to it.
    post_to_main([host = &host_, label = label_] {
        if (Window* window = host->find_window(label); window && window->window_)
            gtk_widget_destroy(GTK_WIDGET(window->window_));
    });
}

gboolean Window::on_window_delete_event(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    CloseRequest request(!window->host_.is_ending());
    util::guarded("closing the window failed",
                  [&] { window->host_.window_event(*window, {WindowEvent::Kind::CloseRequested}, &request); });
    return request.refused();
}

gboolean Window::on_window_configure_event(GtkWidget* widget, GdkEventConfigure*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    // Before the window is mapped its position is GTK's placeholder, not where the desktop put it.
    if (!gtk_widget_get_mapped(widget)) return FALSE;
    if (!display_has_global_positions()) {
        // GTK's position here is always its own placeholder: report the change as a resize.
        util::guarded("following the window's size failed",
                      [&] { window->host_.window_event(*window, {WindowEvent::Kind::Resized}, nullptr); });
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
    util::guarded("following the window's place failed", [&] {
        if (moved)
            window->host_.window_event(*window, {WindowEvent::Kind::Moved, x, y}, nullptr);
        else
            window->host_.window_event(*window, {WindowEvent::Kind::Resized}, nullptr);
    });
    return FALSE;
}

gboolean Window::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) noexcept {
    static_cast<Window*>(self)->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
}

void Window::on_window_destroy(GtkWidget*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    window->let_go_of_widgets();
    window->window_ = nullptr;
    window->view_ = nullptr;
    // Deletes the window: touch nothing after this.
    util::guarded("closing the window failed", [&] { window->host_.window_destroyed(*window); });
}

void Window::on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    util::guarded("following the page's load failed", [&] { window->host_.page_load_changed(event); });
    // The URI at commit names the document that runs from now on; reading the view's URI when a
    // message arrives could name the next page while the old one is still running.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    window->committed_origin_ = uri ? util::uri_origin_text(uri) : std::string();
    // Before the page draws its first frame, which comes after the commit.
    window->apply_zoom();
    window->take_over_page_zoom();
    if (window->gate_ && uri) window->gate_->committed(uri);
    if (window->page_window_) on_view_title(view, nullptr, self);
}

void Window::on_view_ready_to_show(WebKitWebView* view, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    // The size that window.open's features ask for, else the opener's (set when it was built).
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    if (geometry.width > 0 && geometry.height > 0) gtk_window_resize(window->window_, geometry.width, geometry.height);
    if (window->gate_) window->gate_->ready_to_show();
}

void Window::on_view_title(WebKitWebView* view, GParamSpec*, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    const char* title = webkit_web_view_get_title(view);
    window->host_.page_title_changed(*window, title ? title : "");
    const std::string page_title = title && *title ? title : window->untitled_;
    // A window that a page opened and that went to another site than its opener's is a popup: it
    // says whose page it shows.
    const char* uri = webkit_web_view_get_uri(view);
    if (window->page_window_ && uri && util::uri_origin_text(uri) != window->opener_origin_)
        return gtk_window_set_title(window->window_, site_titled(uri, title ? title : "").c_str());
    gtk_window_set_title(window->window_, page_title.c_str());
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

const Window::WindowKey Window::kWindowKeys[] = {
    {GDK_CONTROL_MASK, GDK_KEY_f, false, &Window::open_find_bar},
    {GDK_CONTROL_MASK, GDK_KEY_p, false, &Window::print},
    {GDK_MOD1_MASK, GDK_KEY_Left, false, &Window::go_back},
    {GDK_MOD1_MASK, GDK_KEY_Right, false, &Window::go_forward},
    {GDK_CONTROL_MASK, GDK_KEY_equal, false, &Window::zoom_in},
    {GDK_CONTROL_MASK, GDK_KEY_plus, false, &Window::zoom_in},
    {GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_plus, false, &Window::zoom_in},
    {GDK_CONTROL_MASK, GDK_KEY_KP_Add, false, &Window::zoom_in},
    {GDK_CONTROL_MASK, GDK_KEY_minus, false, &Window::zoom_out},
    {GDK_CONTROL_MASK, GDK_KEY_KP_Subtract, false, &Window::zoom_out},
    {GDK_CONTROL_MASK, GDK_KEY_0, false, &Window::reset_zoom},
    {GDK_CONTROL_MASK, GDK_KEY_KP_0, false, &Window::reset_zoom},
    {0, GDK_KEY_F3, true, &Window::find_next},
    {GDK_SHIFT_MASK, GDK_KEY_F3, true, &Window::find_previous},
};

bool Window::take_window_key(GdkEventKey* event) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(event->keyval);
    for (const WindowKey& bound : kWindowKeys) {
        if (bound.modifiers != modifiers || bound.key != key) continue;
        if (bound.only_while_finding && !(find_bar_ && find_bar_->is_open())) break;
        util::guarded("a window key failed", [&] { (this->*bound.action)(); });
        return true;
    }
    // Enter and Escape belong to the find bar while it is open.
    return find_bar_ && find_bar_->handle_key(event);
}

gboolean Window::on_window_key_press_event(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    // The page's keys go to the view, which hands back those the page did not take (see
    // on_view_key_press_event); the find bar's entry and the rest of the window come here.
    if (gtk_window_get_focus(window->window_) == GTK_WIDGET(window->view_)) return FALSE;
    return window->take_window_key(event);
}

gboolean Window::on_view_key_press_event(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
    return static_cast<Window*>(self)->take_window_key(event);
}

void Window::on_view_close(WebKitWebView*, gpointer self) noexcept {
    static_cast<Window*>(self)->closing_->view_closed();
}

gboolean Window::on_view_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) noexcept {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    auto* window = static_cast<Window*>(self);
    window->closing_->page_asks();
    std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(dialog), webkit_script_dialog_unref);
    const bool asked = util::guarded("asking whether to leave the page failed", false, [&] {
        // Named by the window's title: with several windows of the app open, the user sees which
        // page would lose its changes.
        const char* title = gtk_window_get_title(window->window_);
        window->ask({.title = contract::kLeavePage,
                     .question = contract::kLeavePage,
                     .detail = std::string(contract::kLeavePageDetail) + "\n\n" + contract::kLeavePageWindow +
                               (title ? title : "") + "\u201d",
                     .yes_label = contract::kLeavePageLeave,
                     .no_label = contract::kLeavePageStay},
                    [held, host = &window->host_, label = window->label_](PromptAnswer answer) {
                        const bool leave = answer == PromptAnswer::Yes;
                        if (Window* asked = host->find_window(label); asked && asked->closing_)
                            asked->closing_->user_answered(leave);
                        webkit_script_dialog_confirm_set_confirmed(held.get(), leave);
                        webkit_script_dialog_close(held.get());
                    });
        return true;
    });
    if (!asked) {
        window->closing_->user_answered(false);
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

gboolean Window::on_view_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) noexcept {
    auto* window = static_cast<Window*>(self);
    util::guarded("showing a notification failed",
                  [&] { window->host_.notifier().show(window->label_, notification); });
    return TRUE;
}

}  // namespace shell
