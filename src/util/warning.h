// The one way a failure that the program carries on after reaches the user: a line on stderr,
// so that someone who runs the app from a terminal can see why something did not happen.
#pragma once

#include <string_view>

namespace util {

// Writes "trellin: <what failed>: <why>" as one line on stderr.
void warn(std::string_view what_failed, std::string_view why);

}  // namespace util
