// The activation shortcut's text ("Ctrl+Shift+K") turned into the form key grabs take.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace util {

// Modifiers Ctrl/Control/CmdOrCtrl/CommandOrControl, Shift, Alt/Option, Super/Meta/Cmd/Command
// (any case), joined by "+" with exactly one key: a letter, a digit, F1-F24 or a named key.
// The result is a GTK accelerator such as "<Control><Shift>k".
std::expected<std::string, std::string> parse_accelerator(std::string_view text);

}  // namespace util
