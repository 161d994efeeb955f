// The tray's menu and what its items do.
#pragma once

#include "shell/tray.h"

namespace shell {
class Application;
}

namespace app {

// Show, Hide and Quit, in that order.
shell::TrayDescription get_system_tray();

// What the tray's items ask of the application, so that the choices can be followed without a
// display.
class TrayActions {
public:
    virtual ~TrayActions() = default;
    virtual void show_main_window() = 0;
    virtual void minimize_main_window() = 0;
    // Asks the main window to close as its close button does, so that the page may keep it open
    // over unsaved work; once it closes, the program ends with its state saved.
    virtual void close_main_window() = 0;
};

void system_tray_handle(TrayActions& actions, const shell::TrayEvent& event);
// The tray handler that start-up gives the shell.
void system_tray_handle(shell::Application& app, const shell::TrayEvent& event);

}  // namespace app
