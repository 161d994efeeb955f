// The window-state store as a plug-in of the shell: it loads the state file when the shell
// starts, restores each window as it is built, follows its moves and close requests, and saves
// when the main loop ends.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_state.h"
#include "shell/plugin.h"
#include "shell/window.h"

namespace shell {
class Application;
}

namespace app {

// The shell's monitors in the store's physical pixels.
std::vector<Monitor> physical_monitors(const std::vector<shell::MonitorArea>& areas);

class WindowStatePlugin final : public shell::Plugin {
public:
    // Whether a window is to stay hidden as it is built (a start to the tray): it is restored to
    // its size and place without being shown.
    using StartsHidden = std::function<bool(const shell::Window&)>;

    explicit WindowStatePlugin(StartsHidden starts_hidden = {});
    explicit WindowStatePlugin(std::optional<std::filesystem::path> state_dir, StartsHidden starts_hidden = {});
    ~WindowStatePlugin() override;

    void initialize(shell::Application& app) override;
    void window_created(shell::Window& window) override;
    void window_event(shell::Window& window, const shell::WindowEvent& event) override;
    void exit(shell::Application& app) override;

    // Refreshes every live window's record and writes the state file.
    std::expected<void, std::string> save(shell::Application& app);

private:
    WindowStateStore store_;
    StartsHidden starts_hidden_;
};

// Saves through the window-state plug-in registered with this application; success when there
// is none, as there is then nothing to keep.
std::expected<void, std::string> save_window_state(shell::Application& app);

}  // namespace app
