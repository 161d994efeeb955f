// The set-up step, the activation shortcut's handler and the window-event handler.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_document.h"
#include "app/starts.h"
#include "shell/app.h"

namespace app {

// Builds and shows the main window, then registers the activation shortcut when there is one.
// The first start may name another address of the app for it, or keep it hidden in the tray.
shell::SetupStep make_setup_step(AppDocument config, std::string activation_shortcut,
                                 std::vector<std::string> extra_sign_in_hosts = {},
                                 std::shared_ptr<const FirstStart> first_start = nullptr);

// Registers the activation shortcut: a key grab where the display allows one (a failure stops
// the program), else the desktop's shortcut portal, whose refusal is reported once on stderr
// with toggle_binding_hint. Text that cannot be parsed stops the program in any session.
void register_activation_shortcut(shell::Application& app, const std::string& shortcut);

// How a user binds the toggle action to a key by hand.
std::string toggle_binding_hint(std::string_view app_id, bool actions_exported);

// Hides the main window when it is shown (minimized counts as shown), else shows and focuses it.
void toggle_main_window(shell::Application& app);

// Turns a close request into closing the window for good: the loop then ends with it.
void handle_window_event(shell::Application& app, shell::Window& window, const shell::WindowEvent& event,
                         shell::CloseRequest* close);

}  // namespace app
