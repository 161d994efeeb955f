// Damaged data files: the original is never the only thing lost. It is kept beside the file
// under a name that says what it is, before anything takes its place.
#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace util {

// "<file name>.damaged-<UTC date and time>", e.g. "cookies.damaged-20261216T171415Z".
std::string damaged_copy_name(std::string_view file_name, std::time_t when);

// Keeps the bytes of `file` under a free damaged_copy_name beside it (a hard link where the
// file system has them, a copy elsewhere), then replaces `file` whole with `mended`: at every
// moment a complete copy of the original exists. Returns where the original is kept; on a
// failure nothing has changed but, at most, the kept copy.
std::expected<std::filesystem::path, std::string> mend_file(const std::filesystem::path& file, std::string_view mended);

// Renames `file` to a free damaged_copy_name beside it, for a reader that starts afresh without
// it; returns where it went.
std::expected<std::filesystem::path, std::string> move_damaged_file_aside(const std::filesystem::path& file);

}  // namespace util
