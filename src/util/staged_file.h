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
    // A file open for writing in this process.
    static std::expected<StagedFile, std::string> create_in(const std::filesystem::path& dir);
    // A path, in a hidden directory of its own inside `dir`, where another writer (the web
    // engine) creates the file; fd() is -1. The hidden directory goes with the staged file,
    // with whatever the writer left in it.
    static std::expected<StagedFile, std::string> create_for_writer(const std::filesystem::path& dir);

    StagedFile(StagedFile&&) noexcept = default;
    StagedFile& operator=(StagedFile&&) noexcept = default;
    ~StagedFile();

    int fd() const noexcept { return file_.get(); }
    // Where the file is while it is staged; empty for an unnamed file.
    std::filesystem::path staged_path() const;
    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);

    // Names the file `wanted_name`, or the next free name after it (claim_free_name), and
    // returns its path. The file is complete and visible from then on. Where the file system
    // has no hard links the staged name is renamed without replacing anything, or, failing
    // that, its content is copied into a file created exclusively under the free name.
    std::expected<std::filesystem::path, std::string> publish(const std::string& wanted_name);
    // Removes whatever is staged; publish() has nothing to name afterwards.
    void discard() noexcept;

private:
    StagedFile(std::filesystem::path dir, UniqueFd dir_fd, UniqueFd file, std::string temp_name,
               std::string private_dir = {});
    // Copies the staged content into a new file `name` of `dir_fd`, made exclusively; 0 or errno.
    int copy_as(int dir_fd, const char* name);

    std::filesystem::path dir_;
    UniqueFd dir_fd_;
    UniqueFd file_;
    std::string temp_name_;    // relative to dir_; empty for an unnamed (O_TMPFILE) file
    std::string private_dir_;  // relative to dir_; only for an outside writer
};

// For the end of the process: removes every staged file and private directory that still has a
// name, and makes every later staging fail, so that downloads cut short leave nothing behind.
// Unnamed staged files need nothing: they go with their last descriptor.
void discard_all_staged_files() noexcept;

// Writes all of `bytes` to `fd`, retrying short writes; the errno value on failure.
std::expected<void, int> write_all_to(int fd, std::span<const std::uint8_t> bytes);

}  // namespace util
