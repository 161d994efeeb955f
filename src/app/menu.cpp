// The tray's menu and what its items do.
#include "app/menu.h"

#include <cstdio>
#include <string_view>

#include "app/window.h"
#include "shell/app.h"
#include "util/contract.h"
#include "util/fatal.h"

namespace app {

namespace {

// The tray acting on the running application and its main window.
class ApplicationTrayActions final : public TrayActions {
public:
    explicit ApplicationTrayActions(shell::Application& app) : app_(app) {}

    void show_main_window() override { main_window().show(); }
    void minimize_main_window() override { main_window().minimize(); }
    void close_main_window() override { main_window().request_close(); }

private:
    // The main window lives as long as the main loop runs, so its absence is a broken program.
    shell::Window& main_window() {
        if (shell::Window* window = app_.find_window(kMainWindowLabel)) return *window;
        util::die(std::string("trellin: the tray's menu: the main window \"") + kMainWindowLabel + "\" does not exist");
    }

    shell::Application& app_;
};

}  // namespace

shell::TrayDescription get_system_tray() {
    return shell::TrayDescription{.menu = {
                                      {.id = "show_app", .title = contract::kTrayShow},
                                      {.id = "hide_app", .title = contract::kTrayHide},
                                      {.id = "quit", .title = contract::kTrayQuit},
                                  }};
}

void system_tray_handle(TrayActions& actions, const shell::TrayEvent& event) {
    if (event.kind != shell::TrayEvent::Kind::MenuItemClick) return;
    if (event.item_id == "quit") {
        actions.close_main_window();
    } else if (event.item_id == "hide_app") {
        // Minimized, not hidden: the activation shortcut still counts the window as shown.
        actions.minimize_main_window();
    } else if (event.item_id == "show_app") {
        actions.show_main_window();
    }
}

void system_tray_handle(shell::Application& app, const shell::TrayEvent& event) {
    ApplicationTrayActions actions(app);
    system_tray_handle(actions, event);
}

}  // namespace app
