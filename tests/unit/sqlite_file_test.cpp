// Damaged engine stores, as their SQLite header and length show them.
#include "util/sqlite_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// A header as SQLite writes it: page size 4096, the page count 3.
std::string header(std::string_view page_size = "\x10\x00"s) {
    // The s suffix keeps the NUL at the end, which makes the magic 16 bytes long and puts the page
    // size at offset 16.
    std::string bytes = "SQLite format 3\0"s;
    bytes += page_size;
    bytes += "\x02\x02\x00\x40\x20\x20"s;
    bytes.resize(util::kSqliteHeaderSize, '\0');
    // The page count is a big-endian number in bytes 28 to 31, so setting its last byte alone
    // gives 3.
    bytes[31] = 3;
    return bytes;
}

TEST(SqliteFileTest, DamageShowsInTheHeaderOrTheLength) {
    // With 4096-byte pages, 12288 and 20480 bytes are whole pages, while 6144 is one and a half.
    // Every header() says 3 pages, yet one page of 65536 bytes is expected to pass. The bytes 03
    // 00 mean 768, which is no power of two.
    const struct {
        const char* what;
        std::string head;
        std::uintmax_t size;
        bool damaged;
    } cases[] = {
        {"sound", header(), 3 * 4096, false},
        {"grown since its header was written", header(), 5 * 4096, false},
        {"empty", "", 0, false},
        {"64 KiB pages, written as 1", header("\x00\x01"s), 65536, false},
        {"zero-filled", std::string(100, '\0'), 12288, true},
        {"random bytes", "\x9d\x13\xf0\x7a\x01\xcc\x00\x52" + std::string(92, '\x5a'), 12288, true},
        {"cut in half", header(), 6144, true},
        {"shorter than a header", header().substr(0, 40), 40, true},
        {"a page size SQLite never writes", header("\x03\x00"s), 3 * 768, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(util::is_damaged_sqlite_file(c.head, c.size), c.damaged);
    }
}

}  // namespace
