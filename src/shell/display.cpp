/*
 * Every call queries GDK afresh and caches nothing; a missing display, surface or monitor gives an
 * empty or false result, not an error.
 */
#include "shell/display.h"

#include <gdk/gdkx.h>

namespace shell {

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
        // Only the work area's size is kept, not its origin: a 1920x1080 monitor with a 40-pixel
        // top panel gives work_height 1040, while y stays the monitor's own.
        monitors.push_back(
            {area.x, area.y, area.width, area.height, gdk_monitor_get_scale_factor(monitor), work.width, work.height});
    }
    return monitors;
}

bool display_has_global_positions() {
    GdkDisplay* display = gdk_display_get_default();
    // The type check happens at run time, so an app running through XWayland counts as X11.
    return display && GDK_IS_X11_DISPLAY(display);
}

std::optional<int> monitor_scale_factor(GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (!surface) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), surface);
    if (!monitor) return std::nullopt;
    return gdk_monitor_get_scale_factor(monitor);
}

}  // namespace shell
