// What the display tells about its monitors and window places, for the rules that restore a
// window's place.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

namespace shell {

// A rectangle in GTK's logical pixels, with the scale factor that turns it into physical ones.
struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;
    int work_width = 0, work_height = 0;  // the area that panels and docks leave to windows
};

// Every monitor of the default display; empty without a display.
std::vector<MonitorArea> display_monitors();

// Whether windows of the default display have a place on a global desktop that the app can
// read and set: X11 does; Wayland keeps positions to the compositor.
bool display_has_global_positions();

// The scale factor of the monitor that the window is on; nothing before it has a surface.
std::optional<int> monitor_scale_factor(GtkWindow* window);

}  // namespace shell
