#include "app/setup.h"

#include "app/actions.h"
#include "app/closing.h"
#include "app/window.h"
#include "util/accelerator.h"
#include "util/contract.h"
#include "util/fatal.h"
#include "util/warning.h"

namespace app {

shell::SetupStep make_setup_step(AppDocument config, std::string activation_shortcut,
                                 std::vector<std::string> extra_sign_in_hosts,
                                 std::shared_ptr<const FirstStart> first_start) {
    return [config = std::move(config), shortcut = std::move(activation_shortcut),
            hosts = std::move(extra_sign_in_hosts), first = std::move(first_start)](shell::Application& app) mutable {
        make_app_badge(app);
        shell::WindowDescription description = describe_main_window(config, hosts);
        if (first && first->url) description.url = *first->url;
        for (const char* script : {"launch_queue.js", "badge.js"})
            description.initialization_scripts.push_back(
                {script, shell::resource_text(("/org/trellin/inject/" + std::string(script)).c_str())});
        auto built = app.build_window(std::move(description));
        if (!built) util::die("Failed to build window: " + built.error());
        // Hidden only where the tray can bring it back; the window-state restore has then left
        // it unshown as well.
        if (!(first && first->hidden && config.system_tray.linux)) (*built)->show();
        if (!shortcut.empty()) register_activation_shortcut(app, shortcut);
    };
}

void register_activation_shortcut(shell::Application& app, const std::string& shortcut) {
    auto parsed = util::parse_accelerator(shortcut);
    if (!parsed) util::die(std::string(contract::kShortcutFailed) + parsed.error());
    if (app.has_global_key_grabs()) {
        if (auto registered = app.register_global_shortcut(shortcut, [&app] { toggle_main_window(app); }); !registered)
            util::die(std::string(contract::kShortcutFailed) + registered.error());
        return;
    }
    // Without key grabs the desktop hands out shortcuts, through its portal where it has one. A
    // session type is nothing the user can change at start-up, so a refusal is only reported,
    // with the way to bind the same toggle by hand.
    shell::PortalShortcut toggle{.id = std::string(kToggleWindowAction),
                                 .description = "Show or hide the window",
                                 .preferred_trigger = util::portal_trigger(*parsed)};
    app.bind_portal_shortcuts(
        {std::move(toggle)}, [&app](const std::string&) { toggle_main_window(app); },
        [&app, shortcut](shell::ShortcutPortal::Outcome outcome) {
            if (outcome) return;
            util::warn("the global shortcut \"" + shortcut + "\" is not set",
                       outcome.error() + "; " + toggle_binding_hint(app.settings().app_id, app.exports_actions()));
        });
}

std::string toggle_binding_hint(std::string_view app_id, bool actions_exported) {
    if (!actions_exported) return "nothing outside the window can reach the app";
    return "to show and hide the window with a key, bind it in the desktop's keyboard settings to the command \"" +
           action_command(app_id, kToggleWindowAction) + "\"";
}

void toggle_main_window(shell::Application& app) {
    shell::Window* window = app.find_window(kMainWindowLabel);
    if (!window) util::die("the main window is gone");
    if (window->is_visible()) {
        window->hide();
    } else {
        window->show();
        window->focus();
    }
}

void handle_window_event(shell::Application& app, shell::Window& window, const shell::WindowEvent& event,
                         shell::CloseRequest* close) {
    if (event.kind != shell::WindowEvent::Kind::CloseRequested || !close) return;
    close->refuse();
    // A signal ending the program waits for no page.
    if (!close->page_may_answer()) return window.close();
    // The main window takes the program with it, and so every window's unsaved work: each page
    // answers first. Any other window goes once its own page agrees.
    if (window.label() == kMainWindowLabel) return close_asking_every_page(app);
    window.close_asking_page();
}

}  // namespace app
