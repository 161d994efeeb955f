#include "app/data_files.h"

#include <fstream>
#include <vector>

#include "util/contract.h"
#include "util/cookie_file.h"
#include "util/damaged_file.h"
#include "util/data_file.h"
#include "util/sqlite_file.h"
#include "util/warning.h"

namespace app {

void mend_cookie_file(const std::filesystem::path& data_directory) {
    const std::filesystem::path file = data_directory / contract::kCookiesFile;
    // Anything but a plain file of ours is put out of the engine's way before it opens the name:
    // it would hang on a FIFO, read a device without end or write through a link.
    const auto bytes = util::read_data_file(data_directory, contract::kCookiesFile, util::kCookieFileKind);
    if (!bytes) return;
    const util::CookieFileCheck check = util::check_cookie_file(*bytes);
    if (!check.damaged) return;
    auto kept = util::mend_file(file, check.readable);
    if (!kept) return util::warn("the cookie file " + file.string() + " is damaged", "left as it is: " + kept.error());
    util::warn("the cookie file " + file.string() + " was damaged",
               "kept its " + std::to_string(check.cookies_kept) +
                   " readable cookies; the damaged original is kept as " + kept->string());
}

namespace {

// The engine's stores of a site: local storage ("*.localstorage", "localstorage.sqlite3") and
// IndexedDB ("IndexedDB.sqlite3"), in whichever layout of the data directory the engine uses.
bool is_engine_store(const std::filesystem::path& file) {
    // Tests the last extension only, so "IndexedDB.sqlite3" matches and "IndexedDB.sqlite3-wal"
    // does not; journals are handled along with their store.
    return file.extension() == ".localstorage" || file.extension() == ".sqlite3";
}

// The store goes first. If it cannot be moved, the function returns before touching the journals,
// so they stay beside the file they belong to.
void keep_damaged_store_aside(const std::filesystem::path& store) {
    auto kept = util::move_damaged_file_aside(store);
    if (!kept)
        return util::warn("the site's store " + store.string() + " is damaged", "left as it is: " + kept.error());
    // Its journal belongs to the damaged file, not to the new store the engine will make.
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        // The suffix is added to the full name, not put in place of the extension:
        // "a.localstorage" gives "a.localstorage-wal".
        const std::filesystem::path file = store.string() + journal;
        std::error_code error;
        if (std::filesystem::exists(file, error)) (void)util::move_damaged_file_aside(file);
    }
    util::warn("the site's store " + store.string() + " was damaged",
               "the engine starts it afresh; the damaged original is kept as " + kept->string());
}

}  // namespace

// Damaged stores are collected first and moved after the walk, so no file is renamed in a
// directory that is still being listed.
void keep_damaged_stores_aside(const std::filesystem::path& data_directory) {
    std::error_code error;
    std::vector<std::filesystem::path> damaged;
    // A missing directory sets `error` and the loop never runs. An error midway ends the walk, but
    // the stores found up to then are still moved.
    for (std::filesystem::recursive_directory_iterator it(data_directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;  // a file that cannot be looked at is left to the engine
        if (!it->is_regular_file(unreadable) || !is_engine_store(it->path())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        if (!in.is_open()) continue;
        std::string head(util::kSqliteHeaderSize, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // Cut to the bytes really read, so a file shorter than the header is judged by its true
        // content and not by the zero padding.
        head.resize(static_cast<std::size_t>(in.gcount()));
        const auto size = it->file_size(unreadable);
        if (!unreadable && util::is_damaged_sqlite_file(head, size)) damaged.push_back(it->path());
    }
    for (const auto& store : damaged) keep_damaged_store_aside(store);
}

}  // namespace app
