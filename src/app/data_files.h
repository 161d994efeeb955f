// The data files of the engine that the app looks after at start-up, before the engine opens
// them: a damaged cookie file is mended, a damaged store is kept aside, and each is said on stderr.
#pragma once

#include <filesystem>

#include "shell/plugin.h"

namespace app {

// Mends the cookie file in `data_directory` when it is damaged (util::check_cookie_file): the
// readable lines stay, the original is kept beside it, and one warning line names both. A
// missing or sound file is left alone.
void mend_cookie_file(const std::filesystem::path& data_directory);

// Moves every store of the engine in `data_directory` that util::is_damaged_sqlite_file finds
// damaged aside (the engine would otherwise replace it with an empty one), with one warning line
// each.
void keep_damaged_stores_aside(const std::filesystem::path& data_directory);

// Runs both in the running instance, once, before any view opens the engine's stores: a
// second start of the app, which only hands over to the first, never touches a file that the
// first one's engine may be writing.
class DataFilesPlugin final : public shell::Plugin {
public:
    explicit DataFilesPlugin(std::filesystem::path data_directory) : data_directory_(std::move(data_directory)) {}
    void initialize(shell::Application&) override {
        mend_cookie_file(data_directory_);
        keep_damaged_stores_aside(data_directory_);
    }

private:
    std::filesystem::path data_directory_;
};

}  // namespace app
