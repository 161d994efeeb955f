// The one way a start-up or set-up failure ends the program.
#pragma once

#include <string_view>

namespace app {

// Writes the message and a line feed to standard error and exits with status 1.
[[noreturn]] void die(std::string_view message);

}  // namespace app
