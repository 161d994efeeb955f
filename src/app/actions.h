// The actions the application exports on the session bus, so that a key bound in any desktop's
// settings, a desktop entry's action or a script can hide, show or end the app.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "util/contract.h"

namespace app {

inline constexpr std::string_view kToggleWindowAction = contract::kToggleWindowAction;
inline constexpr std::string_view kShowWindowAction = contract::kShowWindowAction;
inline constexpr std::string_view kQuitAction = contract::kQuitAction;

// toggle-window hides the main window or brings it back, as the activation shortcut does;
// show-window shows, restores and focuses it; quit ends the main loop, so the window state is
// saved as at any other end and the app exits with status 0. None acts before activation.
std::vector<shell::ApplicationAction> application_actions();

// The command that triggers an exported action from outside the app.
std::string action_command(std::string_view app_id, std::string_view action);

}  // namespace app
