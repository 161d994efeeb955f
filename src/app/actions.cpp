// The exported actions, on the main window by its label.
#include "app/actions.h"

#include "app/setup.h"
#include "app/window.h"

namespace app {

std::vector<shell::ApplicationAction> application_actions() {
    // Handlers look the main window up by its label at the time the action fires, so an action
    // that arrives while that window does not exist does nothing.
    return {
        {std::string(kToggleWindowAction),
         [](shell::Application& app) {
             if (app.find_window(kMainWindowLabel)) toggle_main_window(app);
         }},
        {std::string(kShowWindowAction),
         [](shell::Application& app) {
             if (shell::Window* window = app.find_window(kMainWindowLabel)) window->bring_forward();
         }},
        {std::string(kQuitAction), [](shell::Application& app) { app.quit(); }},
    };
}

std::string action_command(std::string_view app_id, std::string_view action) {
    // Nothing is quoted: app id org.example.App and action quit give "gapplication action
    // org.example.App quit".
    return "gapplication action " + std::string(app_id) + " " + std::string(action);
}

}  // namespace app
