// Where the user's files live, by the XDG Base Directory and user-directories rules.
#pragma once

#include <filesystem>
#include <optional>

namespace util {

// XDG_CONFIG_HOME when it holds an absolute path, else ".config" in the home directory (HOME,
// or the account database when HOME is unset or empty). Empty when neither can be found.
std::optional<std::filesystem::path> user_config_dir();

// The home directory: HOME when set and not empty, else the account database's entry.
std::optional<std::filesystem::path> home_dir();

}  // namespace util
