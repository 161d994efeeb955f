// Replacing a file whole, so that a reader finds either the old bytes or the new ones.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace util {

// Writes the bytes to a temporary file beside `file`, flushes them to the disk and renames the
// temporary file into place; on failure the temporary file is removed and the previous file is
// left as it was. The new file is created with `mode` less the umask from its first byte on.
std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view bytes,
                                              mode_t mode = 0666);

}  // namespace util
