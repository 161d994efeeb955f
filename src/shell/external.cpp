/*
 * Opens addresses in the desktop's default application after an admission check by
 * util::may_open_externally: open_externally returns the error text, while open_in_browser
 * silently drops refused addresses and logs failed launches.
 */
#include "shell/external.h"

#include <gio/gio.h>

#include "util/admission.h"
#include "util/warning.h"

namespace shell {

std::expected<void, std::string> open_externally(std::string_view uri) {
    if (!util::may_open_externally(uri))
        return std::unexpected("only http, https and mailto addresses open outside the app: " + std::string(uri));
    // The address is one argument of the launched program, never a shell's command line.
    g_autoptr(GError) error = nullptr;
    // The view need not end in a null byte, so the C call gets a temporary string, which lives
    // until it returns.
    if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error))
        return std::unexpected(error ? error->message : "unknown error");
    return {};
}

void open_in_browser(std::string_view uri) {
    if (!util::may_open_externally(uri)) return;
    if (auto opened = open_externally(uri); !opened)
        util::warn("opening " + std::string(uri) + " in the browser failed", opened.error());
}

}  // namespace shell
