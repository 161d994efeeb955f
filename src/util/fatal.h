// The one way the program ends early: start-up and set-up failures, a broken invariant of the
// running app, a missing source of randomness.
#pragma once

#include <string_view>

namespace util {

// Writes the message and a line feed to standard error, flushes every stream and exits with
// status 1.
[[noreturn]] void die(std::string_view message);

}  // namespace util
