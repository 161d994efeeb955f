// The user's download directory, as the XDG user-directories file names it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The XDG_DOWNLOAD_DIR entry of "user-dirs.dirs" in the user's configuration directory, read
// afresh on every call. When the file or the entry is missing: "Downloads" in the home
// directory, created (not its parents) when it does not exist.
std::expected<std::filesystem::path, std::string> user_download_dir();

// The value of `key` in the text of a user-dirs.dirs file: "$HOME/..." or an absolute path in
// double quotes. Nothing when the key is absent, its value is of another form, or it is
// relative to a home directory that is not known (empty `home`).
std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key, std::string_view home);

}  // namespace util
