// Starts of the app as the command line gives them, and the badge that pages and titles set.
#include "app/starts.h"

#include <gio/gio.h>

#include "app/launch.h"
#include "app/window.h"

namespace app {
namespace {

std::unique_ptr<Badge> the_badge;

// A later start: what it names opens in a new window of the app, which takes the focus once its
// page is there; the main window's page is left as it is. With nothing named the main window
// comes forward, as a second start always did; an autostart that finds the app running leaves
// it as it is.
void open_in_running_app(shell::Application& app, const CommandLine& line, const LaunchPlan& plan) {
    shell::Window* window = app.find_window(kMainWindowLabel);
    if (!window) return;
    if (!plan.launches.empty()) {
        const Launch& launch = plan.launches.front();
        launch_files().add(launch);
        if (app.open_app_window(kMainWindowLabel, launch.url)) return;
    }
    if (!line.hidden) window->bring_forward();
}

}  // namespace

std::string system_content_type(const std::string& path) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFileInfo) info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    const char* content_type = info ? g_file_info_get_content_type(info) : nullptr;
    if (!content_type) return {};
    g_autofree char* mime = g_content_type_get_mime_type(content_type);
    return mime ? mime : "";
}

shell::CommandLineHandler make_command_line_handler(AppDocument document, std::shared_ptr<FirstStart> first) {
    return [document = std::move(document), first = std::move(first)](shell::Application& app,
                                                                      const shell::CommandLineCall& call) {
        const CommandLine line = parse_command_line(call.arguments);
        LaunchPlan plan = plan_launches(document, line, call.directory, system_content_type);
        // One main window shows one address: the first that the command line names.
        for (std::size_t i = 1; i < plan.launches.size(); ++i)
            plan.refused.push_back(plan.launches[i].url + ": not opened, the app opens one address at a time");
        plan.launches.resize(std::min<std::size_t>(plan.launches.size(), 1));
        for (const std::string& refusal : plan.refused) call.print_error(app.settings().product_name + ": " + refusal);
        if (!call.first) return open_in_running_app(app, line, plan);
        first->hidden = line.hidden;
        if (!plan.launches.empty()) {
            launch_files().add(plan.launches.front());
            first->url = plan.launches.front().url;
        }
    };
}

Badge* app_badge() { return the_badge.get(); }

void make_app_badge(shell::Application& app) {
    the_badge = std::make_unique<Badge>([&app](std::optional<long> count) { app.show_count(count); });
}

}  // namespace app
