// Keeping damaged data files aside: free names, then a link, a copy or a rename.
#include "util/damaged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/replace_file.h"

namespace util {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// Tries "<name>.damaged-<time>", then "…-2", "…-3": two damaged files found within one
// second keep both originals. `place` returns 0 or an errno value; EEXIST moves on.
std::expected<std::filesystem::path, std::string> place_aside(const std::filesystem::path& file, const auto& place) {
    const std::string base =
        (file.parent_path() / damaged_copy_name(file.filename().string(), std::time(nullptr))).string();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const int error = place(aside);
        if (error == 0) return std::filesystem::path(aside);
        if (error != EEXIST)
            return std::unexpected("cannot keep " + file.string() + " as " + aside + ": " + errno_text(error));
    }
    return std::unexpected("cannot keep " + file.string() + " aside: every name is taken");
}

// A copy made exclusively under `aside`; 0 or an errno value.
int copy_exclusively(const std::filesystem::path& file, const std::string& aside) {
    std::error_code error;
    if (std::filesystem::copy_file(file, aside, std::filesystem::copy_options::none, error)) return 0;
    return error.value() ? error.value() : EIO;
}

}  // namespace

std::string damaged_copy_name(std::string_view file_name, std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[32];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(file_name) + ".damaged-" + std::string(stamp, length);
}

std::expected<std::filesystem::path, std::string> mend_file(const std::filesystem::path& file,
                                                            std::string_view mended) {
    auto kept = place_aside(file, [&](const std::string& aside) {
        if (::link(file.c_str(), aside.c_str()) == 0) return 0;
        const int error = errno;
        // No hard links on this file system (or none allowed here): a copy keeps the bytes too.
        if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS)
            return copy_exclusively(file, aside);
        return error;
    });
    if (!kept) return kept;
    if (auto replaced = replace_file(file, mended); !replaced) return std::unexpected(replaced.error());
    return kept;
}

std::expected<std::filesystem::path, std::string> move_damaged_file_aside(const std::filesystem::path& file) {
    return place_aside(file, [&](const std::string& aside) {
        return ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    });
}

}  // namespace util
