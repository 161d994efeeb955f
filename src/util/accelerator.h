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

// A GTK accelerator from parse_accelerator in the trigger syntax of the desktop's shortcut
// portal: "<Control><Shift>k" becomes "CTRL+SHIFT+k" (modifiers CTRL, ALT, SHIFT, LOGO, then
// the key's XKB name).
std::string portal_trigger(std::string_view gtk_accelerator);

}  // namespace util
