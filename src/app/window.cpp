/*
 * Turns the first window entry of the application document into a description the shell can build
 * from, then builds it. The description gathers the settings, the page scripts and the site style
 * sheets, each sheet carrying the list of sign-in pages it must stay off. Nothing is kept between
 * calls, and an unusable document or a failed build ends the program, so callers handle no error.
 */
#include "app/window.h"

#include "app/page_policy.h"
#include "app/site_styles.h"
#include "util/admission.h"
#include "util/fatal.h"

namespace app {
namespace {

// The site style sheets are the engine's user style sheets: no element in the page, and no wait
// for the page's scripts.
std::vector<shell::PageStyleSheet> main_window_style_sheets(const WindowConfig& window,
                                                            const std::vector<std::string>& extra_sign_in_hosts) {
    const std::vector<std::string> sign_in_pages =
        sign_in_page_patterns(extra_sign_in_hosts, util::uri_host(window.url));
    std::vector<shell::PageStyleSheet> sheets;
    // A string_view need not end in a null byte, so each path is copied into a string before its C
    // pointer is passed on. Order matters: later sheets win ties in the cascade.
    for (std::string_view path : site_style_sheets(window.hide_title_bar, kMacPlatform))
        sheets.push_back({.source = shell::resource_text(std::string(path).c_str()), .blocked_pages = sign_in_pages});
    return sheets;
}

}  // namespace

shell::WindowDescription describe_main_window(const AppDocument& config,
                                              const std::vector<std::string>& extra_sign_in_hosts) {
    // This check must precede front(), which is undefined on an empty vector.
    if (config.windows.empty()) util::die(contract::kNoWindowConfiguration);
    const WindowConfig& window = config.windows.front();
    // The match is exact: "Web" or an empty type stops the program too.
    if (window.url_type != "web" && window.url_type != "local") util::die(contract::kBadUrlType);

    // The window starts invisible, so WindowStateStore::restore can set its size and place before
    // calling show().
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
                {"config.js", "window." + std::string(contract::kConfigGlobal) + " = " + to_json(window)},
                {"toast.js", shell::resource_text("/org/trellin/inject/toast.js")},
                {"drag_strip.js", shell::resource_text("/org/trellin/inject/drag_strip.js")},
                {"page_keys.js", shell::resource_text("/org/trellin/inject/page_keys.js")},
                {"saved_links.js", shell::resource_text("/org/trellin/inject/saved_links.js")},
                {"links.js", shell::resource_text("/org/trellin/inject/links.js")},
            },
        .style_sheets = main_window_style_sheets(window, extra_sign_in_hosts),
    };
}

shell::Window& get_window(shell::Application& app, AppDocument config,
                          const std::vector<std::string>& extra_sign_in_hosts) {
    auto built = app.build_window(describe_main_window(config, extra_sign_in_hosts));
    if (!built) util::die("Failed to build window: " + built.error());
    return **built;
}

}  // namespace app
