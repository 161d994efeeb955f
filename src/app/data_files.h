// The data files of the engine that the app looks after at start-up: a damaged cookie file is
// mended before the engine opens it, and the damage is said on stderr.
#pragma once

#include <filesystem>

#include "shell/plugin.h"

namespace app {

// Mends the cookie file in `data_directory` when it is damaged (util::check_cookie_file): the
// readable lines stay, the original is kept beside it, and one warning line names both. A
// missing or sound file is left alone.
void mend_cookie_file(const std::filesystem::path& data_directory);

// Runs the mend in the running instance, once, before any view opens the engine's stores: a
// second start of the app, which only hands over to the first, never touches a file that the
// first one's engine may be writing.
class DataFilesPlugin final : public shell::Plugin {
public:
    explicit DataFilesPlugin(std::filesystem::path data_directory) : data_directory_(std::move(data_directory)) {}
    void initialize(shell::Application&) override { mend_cookie_file(data_directory_); }

private:
    std::filesystem::path data_directory_;
};

}  // namespace app
