#include "app/window.h"

#include "app/fatal.h"
#include "app/page_policy.h"

namespace app {

shell::WindowDescription describe_main_window(const AppDocument& config,
                                              const std::vector<std::string>& extra_sign_in_hosts) {
    if (config.windows.empty()) die("At least one window configuration is required");
    const WindowConfig& window = config.windows.front();
    if (window.url_type != "web" && window.url_type != "local") die("url type can only be web or local");

    return shell::WindowDescription{
        .label = kMainWindowLabel,
        .url = window.url,
        .title = "",
        .user_agent = config.user_agent.linux,
        .resizable = window.resizable,
        .visible = false,
        .fullscreen = window.fullscreen,
        .width = window.width,
        .height = window.height,
        .always_on_top = window.always_on_top,
        .initialization_scripts =
            {
                {"config.js", "window.nimbConfig = " + to_json(window)},
                {"sign-in-hosts.js", sign_in_hosts_script(extra_sign_in_hosts)},
                {"toast.js", shell::resource_text("/org/trellin/inject/toast.js")},
                {"event.js", shell::resource_text("/org/trellin/inject/event.js")},
                {"style.js", shell::resource_text("/org/trellin/inject/style.js")},
            },
    };
}

shell::Window& get_window(shell::Application& app, AppDocument config,
                          const std::vector<std::string>& extra_sign_in_hosts) {
    auto built = app.build_window(describe_main_window(config, extra_sign_in_hosts));
    if (!built) die("Failed to build window: " + built.error());
    return **built;
}

}  // namespace app
