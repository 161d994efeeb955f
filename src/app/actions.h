// The actions the application exports on the session bus, so that a key bound in any desktop's
// settings, a desktop entry's action or a script can hide, show or end the app.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace app {

inline constexpr std::string_view kToggleWindowAction = "toggle-window";
inline constexpr std::string_view kShowWindowAction = "show-window";
inline constexpr std::string_view kQuitAction = "quit";

// toggle-window hides the main window or brings it back, as the activation shortcut does;
// show-window shows, restores and focuses it; quit ends the main loop, so the window state is
// saved as at any other end and the app exits with status 0. None acts before activation.
std::vector<shell::ApplicationAction> application_actions();

// The command that triggers an exported action from outside the app.
std::string action_command(std::string_view app_id, std::string_view action);

}  // namespace app
