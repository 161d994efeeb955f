// Target resolution shared by the download commands and the engine's own downloads.
#include "util/download_target.h"

#include "util/free_name.h"
#include "util/user_dirs.h"

namespace util {

std::expected<DownloadTarget, std::string> resolve_download_target(std::string_view proposed_name) {
    auto dir = user_download_dir();
    if (!dir) return std::unexpected(dir.error());
    return DownloadTarget{std::move(*dir), usable_file_name(proposed_name)};
}

}  // namespace util
