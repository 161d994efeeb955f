// Addresses handed to the desktop: the default browser or mail program opens them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace shell {

// Opens the address in the desktop's default application for it. Only addresses that
// util::may_open_externally allows leave the app: any other scheme could start any program.
std::expected<void, std::string> open_externally(std::string_view uri);

// open_externally for what no page waits on (a menu item, a new window): an address that may not
// leave the app is skipped, a failure to open is reported on stderr.
void open_in_browser(std::string_view uri);

}  // namespace shell
