// The window-state store as a plug-in of the shell: GTK windows and monitors under the store's rules.
#include "shell/window_state_plugin.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "shell/app.h"
#include "shell/window.h"

namespace shell {

namespace {

// A shell window seen through the store's interface. GTK 3 speaks in logical ("application")
// pixels; the store keeps positions in physical ones.
class GtkStateWindow final : public app::StateWindow {
public:
    explicit GtkStateWindow(Window& window) : window_(window) {}

    std::string label() const override { return window_.label(); }

    Result<bool> is_maximized() override {
        return gtk_window_is_maximized(window_.gtk_window()) != FALSE;
    }
    // GTK 3 has no call that reads the fullscreen state, so the answer comes from the flag that
    // Window keeps, while maximized and decorated are asked of GTK directly.
    Result<bool> is_fullscreen() override { return window_.is_fullscreen(); }
    Result<bool> is_decorated() override {
        return gtk_window_get_decorated(window_.gtk_window()) != FALSE;
    }
    Result<bool> is_visible() override { return window_.is_visible(); }

    // GTK reports logical pixels and the result is physical: 800 by 600 at scale factor 2 comes
    // back as 1600 by 1200. set_inner_size takes logical pixels, so a size read here cannot be
    // passed to it unconverted.
    Result<app::PhysicalSize> inner_size() override {
        int width = 0, height = 0;
        gtk_window_get_size(window_.gtk_window(), &width, &height);
        const double scale = widget_scale();
        return app::PhysicalSize{width * scale, height * scale};
    }
    Result<app::PhysicalPoint> outer_position() override {
        int x = 0, y = 0;
        gtk_window_get_position(window_.gtk_window(), &x, &y);
        const int scale = gtk_widget_get_scale_factor(widget());
        return app::PhysicalPoint{x * scale, y * scale};
    }
    // Gives the factor of the monitor the window is on, where the size and position conversions
    // use the widget's own. Before the window is realized it has no GdkWindow, and the result is
    // then an empty optional, not an error.
    Result<std::optional<double>> scale_factor() override {
        GdkWindow* surface = gtk_widget_get_window(widget());
        if (!surface) return std::optional<double>{};
        GdkMonitor* monitor =
            gdk_display_get_monitor_at_window(gtk_widget_get_display(widget()), surface);
        if (!monitor) return std::optional<double>{};
        return std::optional<double>{gdk_monitor_get_scale_factor(monitor)};
    }

    Result<void> set_decorated(bool decorated) override {
        gtk_window_set_decorated(window_.gtk_window(), decorated);
        return {};
    }
    // Fractions round to the nearest pixel before the lower bound applies: 799.6 becomes 800,
    // while 0.3 rounds to 0 and is raised to 1. The bound is written 1L because std::lround
    // returns long and std::max needs both arguments of one type.
    Result<void> set_inner_size(double logical_width, double logical_height) override {
        // GTK refuses sizes below one pixel with a critical warning.
        gtk_window_resize(window_.gtk_window(), std::max(1L, std::lround(logical_width)),
                          std::max(1L, std::lround(logical_height)));
        return {};
    }
    // The inverse of outer_position: at scale factor 2, a physical x of 300 moves the window to
    // logical 150.
    Result<void> set_outer_position(app::PhysicalPoint position) override {
        const int scale = gtk_widget_get_scale_factor(widget());
        gtk_window_move(window_.gtk_window(), position.x / scale, position.y / scale);
        return {};
    }
    Result<void> maximize() override {
        gtk_window_maximize(window_.gtk_window());
        return {};
    }
    Result<void> set_fullscreen(bool fullscreen) override {
        window_.set_fullscreen(fullscreen);
        return {};
    }
    Result<void> show() override {
        window_.show();
        return {};
    }
    Result<void> focus() override {
        window_.focus();
        return {};
    }

private:
    GtkWidget* widget() const { return GTK_WIDGET(window_.gtk_window()); }
    double widget_scale() const { return gtk_widget_get_scale_factor(widget()); }

    // Borrowed: the adapter must not outlive the Window, and the GTK window must still exist, as
    // the methods that call GTK pass it on without a null check.
    Window& window_;
};

}  // namespace

std::vector<app::Monitor> current_monitors() {
    std::vector<app::Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // Origin and size are both multiplied by this monitor's own factor: a logical area 1280 by
        // 720 at x 1920 with factor 2 becomes 2560 by 1440 at x 3840.
        const int scale = gdk_monitor_get_scale_factor(monitor);
        monitors.push_back(app::Monitor{.x = area.x * scale,
                                        .y = area.y * scale,
                                        .width = area.width * scale,
                                        .height = area.height * scale,
                                        .scale = static_cast<double>(scale)});
    }
    return monitors;
}

WindowStatePlugin::WindowStatePlugin() : WindowStatePlugin(app::window_state_dir()) {}

WindowStatePlugin::WindowStatePlugin(std::optional<std::filesystem::path> state_dir)
    : store_(std::move(state_dir)) {}

WindowStatePlugin::~WindowStatePlugin() = default;

void WindowStatePlugin::initialize(Application&) { store_.load(); }

void WindowStatePlugin::window_created(Window& window) {
    GtkStateWindow state_window(window);
    // The monitors are read again for each window, so a screen added or removed since the last one
    // was built is taken into account.
    store_.restore(state_window, current_monitors());
}

void WindowStatePlugin::window_event(Window& window, const WindowEvent& event) {
    switch (event.kind) {
        case WindowEvent::Kind::Moved:
            store_.track_move(window.label(), app::PhysicalPoint{event.x, event.y});
            break;
        case WindowEvent::Kind::CloseRequested: {
            GtkStateWindow state_window(window);
            store_.track_close_request(state_window);
            break;
        }
        default:
            break;
    }
}

// There is no result to return here, so a failed save is dropped; a caller that needs the error
// uses save or save_window_state.
void WindowStatePlugin::exit(Application& app) { (void)save(app); }

std::expected<void, std::string> WindowStatePlugin::save(Application& app) {
    // The adapters live only for the length of the save, like the windows they stand for.
    std::vector<std::unique_ptr<GtkStateWindow>> adapters;
    // The callback returns a raw pointer to an adapter that the vector owns. Holding each one
    // through a unique_ptr keeps the earlier pointers valid when the vector grows.
    return store_.save([&](std::string_view label) -> app::StateWindow* {
        Window* window = app.find_window(label);
        // A Window can outlast its GTK window for a while, with gtk_window() null. It counts as
        // absent, since an adapter would hand that null to GTK.
        if (!window || !window->gtk_window()) return nullptr;
        return adapters.emplace_back(std::make_unique<GtkStateWindow>(*window)).get();
    });
}

std::expected<void, std::string> save_window_state(Application& app) {
    auto* plugin = app.find_plugin<WindowStatePlugin>();
    return plugin ? plugin->save(app) : std::expected<void, std::string>{};
}

}  // namespace shell
