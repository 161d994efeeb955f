// A new file that is written first and named only when complete, under a free name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "util/unique_fd.h"

namespace util {

// A file in a directory that has no visible name while it is written (O_TMPFILE, or a hidden
// temporary name where the file system lacks it). publish() links it in under the first free
// name; a staged file dropped unpublished leaves nothing behind.
class StagedFile {
public:
    static std::expected<StagedFile, std::string> create_in(const std::filesystem::path& dir);

    StagedFile(StagedFile&&) noexcept = default;
    StagedFile& operator=(StagedFile&&) noexcept = default;
    ~StagedFile();

    int fd() const noexcept { return file_.get(); }
    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);

    // Names the file `wanted_name`, or the next free name after it (claim_free_name), and
    // returns its path. The file is complete and visible from then on.
    std::expected<std::filesystem::path, std::string> publish(const std::string& wanted_name);

private:
    StagedFile(std::filesystem::path dir, UniqueFd dir_fd, UniqueFd file, std::string temp_name);

    std::filesystem::path dir_;
    UniqueFd dir_fd_;
    UniqueFd file_;
    std::string temp_name_;  // empty for an unnamed (O_TMPFILE) file
};

// Writes all of `bytes` to `fd`, retrying short writes; the errno value on failure.
std::expected<void, int> write_all_to(int fd, std::span<const std::uint8_t> bytes);

}  // namespace util
