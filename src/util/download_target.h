// Where a download goes: the user's download directory and the name the page proposed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace util {

struct DownloadTarget {
    std::filesystem::path dir;  // the XDG download directory
    std::string name;           // one plain path component; may still be taken
};

// The download directory and the final component of `proposed_name` ("download" when that is
// empty, "." or ".."). The free name is chosen only when the finished file is placed.
std::expected<DownloadTarget, std::string> resolve_download_target(std::string_view proposed_name);

}  // namespace util
