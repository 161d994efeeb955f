// Whether a store of the web engine (an SQLite database: local storage, IndexedDB) is damaged in
// a way the file itself shows, without opening it: what a crash or a bad disk leaves.
#pragma once

#include <cstdint>
#include <string_view>

namespace util {

// The bytes SQLite reads first.
inline constexpr std::size_t kSqliteHeaderSize = 100;

// `head` is the file's first bytes (up to kSqliteHeaderSize), `size` its length. Damaged: a
// header that is not SQLite's (zeros, random bytes), a page size SQLite never writes, or a length
// that is no whole number of pages (a file cut short). An empty file is an empty database.
bool is_damaged_sqlite_file(std::string_view head, std::uintmax_t size);

}  // namespace util
