// Start-up, step by step: documents, data directory, the shell's parts in their order, run.
#include "app/startup.h"

#include <sys/stat.h>

#include <cstdlib>

#include "app/app_document.h"
#include "app/downloads.h"
#include "app/fatal.h"
#include "app/identity.h"
#include "app/invoke.h"
#include "app/menu.h"
#include "app/setup.h"
#include "app/shell_settings.h"
#include "app/window.h"
#include "app/window_state_plugin.h"
#include "shell/app.h"
#include "util/xdg.h"

namespace app {
namespace {

shell::ShellSettings fixed_shell_settings(std::string product_name) {
    const auto& identity = trellin::app_identity;
    return shell::ShellSettings{
        .product_name = std::move(product_name),
        .version = std::string(identity.version),
        .app_id = std::string(identity.app_id),
        .remote_access = {.host = std::string(identity.remote_host),
                          .window_labels = {kMainWindowLabel},
                          .script_api = true},
    };
}

// Creates the data directory itself, never its parents; anything already there is accepted,
// whatever it is, while a path that cannot be examined (a dangling link) is created and fails.
void ensure_data_directory(const std::filesystem::path& directory) {
    struct stat status {};
    if (stat(directory.c_str(), &status) == 0) return;
    if (mkdir(directory.c_str(), 0777) != 0) die("Can't create dir " + directory.string());
}

}  // namespace

void run_app() {
    trellin::register_app_resources();

    auto config = read_app_document(shell::resource_text("/org/trellin/app/app.json"));
    if (!config) die("Failed to parse nimb config: " + config.error());

    auto product_name = read_product_name(shell::resource_text("/org/trellin/app/shell.json"));
    if (!product_name) die("Failed to parse the shell settings: " + product_name.error());
    if (!*product_name) die("The shell settings name no product (product.name is missing)");

    const auto config_dir = util::user_config_dir();
    if (!config_dir) die("Failed to get data dirname");
    std::filesystem::path data_directory = *config_dir / **product_name;
    ensure_data_directory(data_directory);
    shell::ShellSettings settings = fixed_shell_settings(std::move(**product_name));

    shell::ApplicationBuilder builder;
    if (config->system_tray.linux) {
        builder.tray = get_system_tray();
        builder.tray_handler = [](shell::Application& app, const shell::TrayEvent& event) {
            system_tray_handle(app, event);
        };
    }
    if (config->windows.empty()) die("index out of bounds: the len is 0 but the index is 0");
    std::string activation_shortcut = config->windows.front().activation_shortcut;
    builder.plugins.push_back(std::make_unique<WindowStatePlugin>());
    builder.command_handler = dispatch_command;
    builder.setup = make_setup_step(std::move(*config), std::move(data_directory), std::move(activation_shortcut));
    builder.window_event_handler = handle_window_event;
    builder.engine_download_handler = handle_engine_download;
    builder.link_download_rule = is_saved_link;

    auto status = shell::Application::run(std::move(builder), std::move(settings));
    // The window is gone: downloads still running are cancelled and leave nothing behind.
    stop_downloads();
    if (!status) die("Failed to run the application: " + status.error());
    std::exit(*status);
}

}  // namespace app
