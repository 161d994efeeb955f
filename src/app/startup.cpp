// Start-up, step by step: documents, data directory, the shell's parts in their order, run.
#include "app/startup.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/actions.h"
#include "app/app_document.h"
#include "app/bridge_operations.h"
#include "app/data_files.h"
#include "app/downloads.h"
#include "app/identity.h"
#include "app/invoke.h"
#include "app/menu.h"
#include "app/page_policy.h"
#include "app/permissions.h"
#include "app/record_space.h"
#include "app/setup.h"
#include "app/shell_settings.h"
#include "app/starts.h"
#include "app/window.h"
#include "app/window_state_plugin.h"
#include "app/zoom.h"
#include "shell/app.h"
#include "util/admission.h"
#include "util/app_record.h"
#include "util/contract.h"
#include "util/fatal.h"
#include "util/xdg.h"

namespace app {
namespace {

// The site's origin is that of the first window's address: the only pages that may use the bridge.
shell::ShellSettings fixed_shell_settings(std::string product_name, std::string_view site_url) {
    const auto& identity = trellin::app_identity;
    return shell::ShellSettings{
        .product_name = std::move(product_name),
        .version = std::string(identity.version),
        .app_id = std::string(identity.app_id),
        .remote_access = {.origin = util::uri_origin_text(site_url),
                          .window_labels = {kMainWindowLabel},
                          .script_api = true},
    };
}

// Creates the data directory; anything already there is accepted, whatever it is, while a path
// that cannot be examined (a dangling link) is created and fails. An account that has never run
// a desktop program has no configuration directory yet: it is made first, private to the user
// as the XDG Base Directory rules ask, together with any missing parents.
void ensure_data_directory(const std::filesystem::path& config_dir, const std::filesystem::path& directory) {
    struct stat status {};
    if (stat(directory.c_str(), &status) == 0) return;
    // lstat tells a directory that is missing from a link that points nowhere: that one stays
    // an error, reported when the data directory cannot be made below it.
    if (stat(config_dir.c_str(), &status) != 0 && lstat(config_dir.c_str(), &status) != 0 &&
        g_mkdir_with_parents(config_dir.c_str(), 0700) != 0)
        util::die(std::string(contract::kCannotCreateDirectory) + config_dir.string());
    if (mkdir(directory.c_str(), 0777) != 0)
        util::die(std::string(contract::kCannotCreateDirectory) + directory.string());
}

std::vector<std::string> locale_language_names() {
    std::vector<std::string> names;
    for (const char* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
    return names;
}

// What pages get beyond their scripts: the context menu, permissions with their remembered
// answers, the windows they open, their zoom and spelling. The zoom keys are page shortcuts,
// off with them.
shell::PageHandlers page_handlers(const PageSettings& page_settings, const std::filesystem::path& data_directory,
                                  const std::string& own_origin, bool zoom_keys) {
    auto store = std::make_shared<PermissionStore>(data_directory);
    shell::PageHandlers handlers{
        .context_menu =
            [inspector = inspector_requested(std::getenv("TRELLIN_INSPECTOR"))](
                const shell::ContextMenuRequest& request) { return context_menu_choice(request, inspector); },
        .permission = make_permission_handler(store, own_origin),
        .new_window =
            [hosts = page_settings.sign_in_hosts, own_origin](const shell::NewWindowRequest& request) {
                return new_window_route(request, own_origin, hosts);
            },
        .zoom = make_zoom_handlers(std::make_shared<ZoomLevels>(data_directory), zoom_keys),
        .notifications_allowed = {},
        .notifications_denied = {},
        .spelling_languages = spelling_languages(locale_language_names()),
        .mock_capture_devices = page_settings.mock_capture_devices,
        .test_certificate = page_settings.test_certificate,
    };
    for (const auto& [key, allowed] : store->table())
        if (key.second == shell::PermissionKind::Notifications)
            (allowed ? handlers.notifications_allowed : handlers.notifications_denied).push_back(key.first);
    return handlers;
}

}  // namespace

void run_app(std::vector<std::string> arguments) {
    shell::Application::catch_exit_signals();
    const auto record = util::decode_app_record(own_record_space());
    if (!record) util::die("Failed to read the app record: " + record.error());
    trellin::app_identity.app_id = record->app_id;
    shell::set_app_icon_data({.rgba_32 = record->icon_32,
                              .rgba_64 = record->icon_64,
                              .rgba_128 = record->icon_128,
                              .tray_png = record->tray_png});

    auto config = read_app_document(record->app_document);
    if (!config) util::die(std::string(contract::kBadAppDocument) + config.error());

    auto shell_settings = read_shell_settings(record->shell_document);
    if (!shell_settings) util::die("Failed to parse the shell settings: " + shell_settings.error());
    // The parts of the one record, under the names the steps below read them by.
    auto* const product_name = &shell_settings->product_name;
    if (!*product_name) util::die("The shell settings name no product (product.name is missing)");
    const PageSettings* const page_settings = &shell_settings->pages;
    if (page_settings->download_stall_limit) set_download_stall_limit(*page_settings->download_stall_limit);

    const auto config_dir = util::user_config_dir();
    if (!config_dir) util::die(contract::kNoConfigDirectory);
    std::filesystem::path data_directory = *config_dir / **product_name;
    ensure_data_directory(*config_dir, data_directory);

    shell::ApplicationBuilder builder;
    if (config->system_tray.linux) {
        builder.tray = get_system_tray();
        builder.tray_handler = [](shell::Application& app, const shell::TrayEvent& event) {
            system_tray_handle(app, event);
        };
    }
    if (config->windows.empty()) util::die(contract::kNoWindows);
    shell::ShellSettings settings = fixed_shell_settings(std::move(**product_name), config->windows.front().url);
    std::string activation_shortcut = config->windows.front().activation_shortcut;
    const bool zoom_keys = !config->windows.front().disabled_web_shortcuts;
    builder.plugins.push_back(std::make_unique<DataFilesPlugin>(data_directory));
    auto first_start = std::make_shared<FirstStart>();
    // A start to the tray keeps the main window unshown from the moment it is built.
    const bool has_tray = config->system_tray.linux;
    builder.plugins.push_back(std::make_unique<WindowStatePlugin>([first_start, has_tray](const shell::Window& window) {
        return window.label() == kMainWindowLabel && first_start->hidden && has_tray;
    }));
    builder.bridge_operations = bridge_operations();
    builder.data_directory = data_directory;
    builder.command_line = make_command_line_handler(*config, first_start);
    builder.arguments = std::move(arguments);
    // The dock knows the app by its desktop entry, which is named for the identifier.
    builder.desktop_file = settings.app_id + ".desktop";
    builder.title_changed = [](shell::Application&, shell::Window& window, std::string_view title) {
        if (window.label() == kMainWindowLabel)
            if (Badge* badge = app_badge()) badge->title_changed(title);
    };
    builder.setup = make_setup_step(std::move(*config), std::move(activation_shortcut), page_settings->sign_in_hosts,
                                    std::move(first_start));
    builder.window_event_handler = handle_window_event;
    builder.engine_download_handler = handle_engine_download;
    builder.actions = application_actions();
    builder.page_handlers = page_handlers(*page_settings, data_directory, settings.remote_access.origin, zoom_keys);
    builder.link_download_rule = is_saved_link;

    auto status = shell::Application::run(std::move(builder), std::move(settings));
    // The window is gone: downloads still running are cancelled and leave nothing behind.
    stop_downloads();
    if (!status) util::die("Failed to run the application: " + status.error());
    std::exit(*status);
}

}  // namespace app
