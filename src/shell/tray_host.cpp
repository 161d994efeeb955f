/*
 * Reports the first tray host to turn up, through one callback on the main loop. The constructor
 * starts a bus name watch and, on X11, a filter on the root window's events plus one direct look
 * at who owns the selection. These paths meet in found(), which lets only the first through and
 * queues an idle to run the callback. The destructor takes back whichever of them are still in
 * place.
 */
#include "shell/tray_host.h"

#include <gdk/gdkx.h>

#include <string>
#include <utility>

namespace shell {

// A tray manager owns the selection _NET_SYSTEM_TRAY_S<screen>, and announces that it has taken
// it with a MANAGER message to the root window.
struct TrayHostWatch::XembedWatch {
    TrayHostWatch* owner;
    GdkWindow* root;
    Atom selection;
    Atom manager;

    static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
        auto* watch = static_cast<XembedWatch*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        // data.l[1] names the selection that was taken, so a MANAGER message for another selection
        // or screen is passed over.
        if (event->type == ClientMessage && event->xclient.message_type == watch->manager &&
            static_cast<Atom>(event->xclient.data.l[1]) == watch->selection)
            watch->owner->found();
        return GDK_FILTER_CONTINUE;
    }
};

TrayHostWatch::TrayHostWatch(GDBusConnection* connection, std::function<void()> appeared)
    : appeared_(std::move(appeared)) {
    // The name watch also reports a name that already has an owner, so a running watcher needs no
    // separate check.
    if (connection)
        name_watch_ =
            g_bus_watch_name_on_connection(connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           on_watcher_appeared, nullptr, this, nullptr);
    watch_xembed_manager();
}

TrayHostWatch::~TrayHostWatch() {
    if (name_watch_) g_bus_unwatch_name(name_watch_);
    // Zero once the idle has run, so a finished source is not removed again; a pending one must
    // not run on a freed object.
    if (found_source_) g_source_remove(found_source_);
    if (xembed_) gdk_window_remove_filter(xembed_->root, XembedWatch::on_root_event, xembed_.get());
}

void TrayHostWatch::watch_xembed_manager() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
    // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    GdkWindow* root = gdk_get_default_root_window();
    xembed_.reset(new XembedWatch{this, root, gdk_x11_get_xatom_by_name_for_display(display, selection.c_str()),
                                  gdk_x11_get_xatom_by_name_for_display(display, "MANAGER")});
    // The announcement goes to the root window's structure listeners.
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    gdk_window_add_filter(root, XembedWatch::on_root_event, xembed_.get());
    // Asked only after the filter is in place, so a manager that starts between the two steps is
    // not missed; if both notice it, found() drops the second.
    if (XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), xembed_->selection) != None) found();
}

void TrayHostWatch::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) noexcept {
    static_cast<TrayHostWatch*>(self)->found();
}

// Reported from an idle of its own: `appeared` never runs inside the constructor or a filter.
void TrayHostWatch::found() {
    if (std::exchange(found_, true)) return;
    found_source_ = g_idle_add(on_found_idle, this);
}

gboolean TrayHostWatch::on_found_idle(gpointer self) noexcept {
    auto* watch = static_cast<TrayHostWatch*>(self);
    watch->found_source_ = 0;
    watch->appeared_();
    return G_SOURCE_REMOVE;
}

}  // namespace shell
