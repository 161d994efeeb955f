// The window-state store as a plug-in of the shell: GTK windows and monitors under the store's rules.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/window_state.h"
#include "shell/plugin.h"

namespace shell {

// All monitors of the default display, in physical pixels.
std::vector<app::Monitor> current_monitors();

// Loads the state file when the shell starts, restores each window as it is built, follows its
// moves and close requests, and saves when the main loop ends.
class WindowStatePlugin final : public Plugin {
public:
    WindowStatePlugin();
    explicit WindowStatePlugin(std::optional<std::filesystem::path> state_dir);
    ~WindowStatePlugin() override;

    void initialize(Application& app) override;
    void window_created(Window& window) override;
    void window_event(Window& window, const WindowEvent& event) override;
    void exit(Application& app) override;

    // Refreshes every live window's record and writes the state file.
    std::expected<void, std::string> save(Application& app);

private:
    app::WindowStateStore store_;
};

// Saves through the window-state plug-in registered with this application; success when there
// is none, as there is then nothing to keep.
std::expected<void, std::string> save_window_state(Application& app);

}  // namespace shell
