// The window-state plug-in: the shell's windows and monitors seen through the store's interface.
#include "app/window_state_plugin.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "shell/app.h"
#include "util/warning.h"

namespace app {

namespace {

// A shell window as the store sees it. The shell speaks in logical pixels; the store keeps
// positions in physical ones.
class ShellStateWindow final : public StateWindow {
public:
    ShellStateWindow(shell::Window& window, bool may_show = true) : window_(window), may_show_(may_show) {}

    std::string label() const override { return window_.label(); }

    bool is_maximized() const override { return window_.is_maximized(); }
    bool is_fullscreen() const override { return window_.is_fullscreen(); }
    bool is_decorated() const override { return window_.is_decorated(); }
    bool is_visible() const override { return window_.is_visible(); }

    // Undone by read_live_window, which divides by the monitor's factor: 800x600 at scale 2 is
    // reported as 1600x1200 and recorded as 800x600 when that factor is 2 as well.
    PhysicalSize inner_size() const override {
        const auto size = window_.inner_size();
        const double scale = window_.scale_factor();
        return PhysicalSize{size.width * scale, size.height * scale};
    }
    // An empty position passes through as empty rather than as 0,0, which would be recorded as a
    // real place.
    std::optional<PhysicalPoint> outer_position() const override {
        const auto position = window_.position();
        if (!position) return std::nullopt;
        const int scale = window_.scale_factor();
        return PhysicalPoint{position->x * scale, position->y * scale};
    }
    std::optional<double> scale_factor() const override {
        const auto scale = window_.monitor_scale_factor();
        return scale ? std::optional<double>(*scale) : std::nullopt;
    }

    void set_decorated(bool decorated) override { window_.set_decorated(decorated); }
    void set_inner_size(double logical_width, double logical_height) override {
        window_.resize(to_pixels(logical_width), to_pixels(logical_height));
    }
    void set_outer_position(PhysicalPoint position) override {
        const int scale = window_.scale_factor();
        window_.move(position.x / scale, position.y / scale);
    }
    void maximize() override { window_.maximize(); }
    void set_fullscreen(bool fullscreen) override { window_.set_fullscreen(fullscreen); }
    void show() override {
        if (may_show_) window_.show();
    }
    void focus() override {
        if (may_show_) window_.focus();
    }

private:
    static int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

    shell::Window& window_;
    bool may_show_;
};

}  // namespace

// Keeps the order of the areas, because restore takes the first monitor for the size limit when no
// saved place applies. At scale 2, an area 1920 wide at x 1920 becomes 3840 wide at x 3840. A work
// size of zero stays zero, which restored_size takes as the whole monitor.
std::vector<Monitor> physical_monitors(const std::vector<shell::MonitorArea>& areas) {
    std::vector<Monitor> monitors;
    for (const auto& area : areas)
        monitors.push_back(Monitor{.x = area.x * area.scale,
                                   .y = area.y * area.scale,
                                   .width = area.width * area.scale,
                                   .height = area.height * area.scale,
                                   .scale = static_cast<double>(area.scale),
                                   .work_width = area.work_width * area.scale,
                                   .work_height = area.work_height * area.scale});
    return monitors;
}

WindowStatePlugin::WindowStatePlugin(StartsHidden starts_hidden)
    : WindowStatePlugin(window_state_dir(), std::move(starts_hidden)) {}

WindowStatePlugin::WindowStatePlugin(std::optional<std::filesystem::path> state_dir, StartsHidden starts_hidden)
    : store_(std::move(state_dir)), starts_hidden_(std::move(starts_hidden)) {}

WindowStatePlugin::~WindowStatePlugin() = default;

// Has to come before any window is restored, since load clears the table first;
// Application::activate initializes the plug-ins before it runs the setup.
void WindowStatePlugin::initialize(shell::Application&) { store_.load(); }

void WindowStatePlugin::window_created(shell::Window& window) {
    ShellStateWindow state_window(window, !(starts_hidden_ && starts_hidden_(window)));
    // Monitors have no global places where windows have none, so no saved place is applied.
    const auto monitors =
        shell::display_has_global_positions() ? physical_monitors(shell::display_monitors()) : std::vector<Monitor>{};
    store_.restore(state_window, monitors);
}

void WindowStatePlugin::window_event(shell::Window& window, const shell::WindowEvent& event) {
    switch (event.kind) {
        case shell::WindowEvent::Kind::Moved:
            store_.track_move(window.label(), PhysicalPoint{event.x, event.y});
            break;
        // The window can still be read at this point. Its record stays in the table after the
        // window is gone, so a save at exit writes what was seen here.
        case shell::WindowEvent::Kind::CloseRequested: {
            ShellStateWindow state_window(window);
            store_.track_close_request(state_window);
            break;
        }
        default:
            break;
    }
}

// Runs after the main loop has ended, so a failure can only be reported.
void WindowStatePlugin::exit(shell::Application& app) {
    if (auto saved = save(app); !saved) util::warn("saving the window state failed", saved.error());
}

std::expected<void, std::string> WindowStatePlugin::save(shell::Application& app) {
    // The adapters live only for the length of the save, like the windows they stand for.
    std::vector<std::unique_ptr<ShellStateWindow>> adapters;
    // The store uses the returned pointer after this lambda has returned, so the vector owns each
    // adapter; holding them by unique_ptr keeps their addresses fixed while the vector grows.
    return store_.save([&](std::string_view label) -> StateWindow* {
        shell::Window* window = app.find_window(label);
        // A closed window counts as gone, which leaves its last record untouched.
        if (!window || !window->is_open()) return nullptr;
        return adapters.emplace_back(std::make_unique<ShellStateWindow>(*window)).get();
    });
}

std::expected<void, std::string> save_window_state(shell::Application& app) {
    auto* plugin = app.find_plugin<WindowStatePlugin>();
    return plugin ? plugin->save(app) : std::expected<void, std::string>{};
}

}  // namespace app
