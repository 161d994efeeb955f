#include "app/setup.h"

#include "app/fatal.h"
#include "app/window.h"

namespace app {

shell::SetupStep make_setup_step(AppDocument config, std::filesystem::path data_directory,
                                 std::string activation_shortcut, std::vector<std::string> extra_sign_in_hosts) {
    return [config = std::move(config), data_directory = std::move(data_directory),
            shortcut = std::move(activation_shortcut),
            hosts = std::move(extra_sign_in_hosts)](shell::Application& app) mutable {
        shell::Window& window = get_window(app, std::move(config), std::move(data_directory), hosts);
        window.show();
        if (shortcut.empty()) return;
        if (auto registered = app.register_global_shortcut(shortcut, [&app] { toggle_main_window(app); }); !registered)
            die("Error registering global evoke shortcuts!: " + registered.error());
    };
}

void toggle_main_window(shell::Application& app) {
    shell::Window* window = app.find_window(kMainWindowLabel);
    if (!window) die("the main window is gone");
    if (window->is_visible()) {
        window->hide();
    } else {
        window->show();
        window->focus();
    }
}

void handle_window_event(shell::Application&, shell::Window& window, const shell::WindowEvent& event,
                         shell::CloseRequest* close) {
    if (event.kind != shell::WindowEvent::Kind::CloseRequested || !close) return;
    // The window goes once its page agrees (beforeunload), unless a signal is ending the program.
    close->page_may_answer() ? window.close_asking_page() : window.close();
    close->refuse();
}

}  // namespace app
