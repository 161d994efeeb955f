/*
 * Gives a page's new window its own top-level GTK window around a view related to the opener's.
 * The window stays hidden until the engine reports the view ready; then it is shown, or, if the
 * page turns out to have no opener and a handler for that is set, the handler runs and the window
 * is destroyed. Closing by the page, the user or the parent ends in on_window_destroy, which
 * clears both widget pointers and posts on_gone to the main loop. A null window_ therefore marks a
 * popup that is finished but not yet dropped by its owner.
 */
#include "shell/popup.h"

#include "shell/resources.h"
#include "shell/tasks.h"
#include "util/admission.h"
#include "util/guarded.h"

namespace shell {

// The site comes first, so a page cannot hide where it is from behind a title of its choosing.
// Without an origin the whole address stands in, and an empty title adds no dash.
std::string site_titled(std::string_view uri, std::string_view title) {
    std::string named = util::web_origin(uri);
    if (named.empty()) named = uri;
    if (!title.empty()) named += std::string(" \u2014 ") + std::string(title);
    return named;
}

Popup::Popup(WebKitWebView* opener, GtkWindow* parent, std::function<void(Popup*)> on_gone,
             std::function<void()> without_opener)
    : on_gone_(std::move(on_gone)), without_opener_(std::move(without_opener)) {
    // The related view shares the opener's web process, which window.opener needs to work.
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_transient_for(window_, parent);
    gtk_window_set_destroy_with_parent(window_, TRUE);
    gtk_window_set_icon_list(window_, app_icons());
    gtk_window_set_default_size(window_, 520, 640);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "ready-to-show", G_CALLBACK(on_view_ready_to_show), this);
    // The window title is made of both address and title, so a change of either rebuilds it.
    g_signal_connect(view_, "notify::title", G_CALLBACK(on_view_title), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(on_view_title), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
}

Popup::~Popup() {
    g_cancellable_cancel(cancellable_.get());
    if (!window_) return;
    // Disconnected before the destroy, or on_window_destroy would post on_gone with a pointer to
    // this dying object.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
}

void Popup::on_view_ready_to_show(WebKitWebView* view, gpointer self) noexcept {
    auto* popup = static_cast<Popup*>(self);
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    // Both sides must be given: a width of 400 with height 0 keeps the default 520 by 640.
    if (geometry.width > 0 && geometry.height > 0) gtk_window_resize(popup->window_, geometry.width, geometry.height);
    if (!popup->without_opener_) return popup->show();
    // The blank document the engine made for window.open tells whether the page asked for no
    // opener; asked in a script world of the app's own.
    webkit_web_view_evaluate_javascript(view, "window.opener === null", -1, "trellin-popup", nullptr,
                                        popup->cancellable_.get(), on_opener_read, popup);
}

void Popup::on_opener_read(GObject* view, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Tested before self is touched: the destructor cancels the call, so self then points to freed
    // memory.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the popup is gone
    auto* popup = static_cast<Popup*>(self);
    if (!popup->window_) return;
    // Only a definite true counts as no opener; a failed script or another type of value shows the
    // popup.
    if (!value || !jsc_value_is_boolean(value) || !jsc_value_to_boolean(value)) return popup->show();
    util::guarded("handing a window without opener on failed", popup->without_opener_);
    gtk_widget_destroy(GTK_WIDGET(popup->window_));
}

void Popup::show() {
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

void Popup::on_view_title(WebKitWebView* view, GParamSpec*, gpointer self) noexcept {
    auto* popup = static_cast<Popup*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    const char* title = webkit_web_view_get_title(view);
    util::guarded("naming the popup failed", [&] {
        gtk_window_set_title(popup->window_, site_titled(uri ? uri : "", title ? title : "").c_str());
    });
}

void Popup::on_view_close(WebKitWebView*, gpointer self) noexcept {
    auto* popup = static_cast<Popup*>(self);
    if (popup->window_) gtk_widget_destroy(GTK_WIDGET(popup->window_));
}

void Popup::on_window_destroy(GtkWidget*, gpointer self) noexcept {
    auto* popup = static_cast<Popup*>(self);
    g_signal_handlers_disconnect_by_data(popup->view_, popup);
    g_signal_handlers_disconnect_by_data(popup->window_, popup);
    popup->window_ = nullptr;
    popup->view_ = nullptr;
    // Dropped after this event: the owner's list is not touched while GTK is still destroying.
    post_to_main([on_gone = popup->on_gone_, popup] { on_gone(popup); });
}

}  // namespace shell
