// The checks of SQLite's file header (https://www.sqlite.org/fileformat.html, "The Database Header").
#include "util/sqlite_file.h"

namespace util {
namespace {

constexpr std::string_view kMagic{"SQLite format 3\0", 16};

std::uint32_t big_endian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

}  // namespace

bool is_damaged_sqlite_file(std::string_view head, std::uintmax_t size) {
    if (size == 0) return false;
    if (head.size() < kSqliteHeaderSize || !head.starts_with(kMagic)) return true;
    // Stored in two bytes, so 65536 is written as 1.
    std::uint32_t page_size = big_endian(head, 16, 2);
    if (page_size == 1) page_size = 65536;
    if (page_size < 512 || (page_size & (page_size - 1)) != 0) return true;
    // The page count in the header is left out: a checkpoint cut short by a crash may leave the
    // file shorter for a while, and SQLite repairs that from the journal itself.
    return size % page_size != 0;
}

}  // namespace util
