// Reading the app's own files at start-up without trusting what stands in their place: a FIFO
// would hang the start, a device or a huge file would fill the memory, a directory would end the
// program, and a link could make the app read or write a file of someone else's choosing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// How a data file is named in warnings ("the permissions file …") and the most bytes it may
// hold: far beyond what the app ever writes, far below what would hurt to read.
struct DataFileKind {
    std::string_view description;
    std::uint64_t size_limit;
};

inline constexpr DataFileKind kPermissionsFileKind{"permissions file", 4u << 20};
inline constexpr DataFileKind kZoomLevelsFileKind{"zoom file", 4u << 20};
inline constexpr DataFileKind kWindowStateFileKind{"window-state file", 4u << 20};
// A site may keep many cookies; the engine's limits (50 a domain, 4 KiB each) stay well inside.
inline constexpr DataFileKind kCookieFileKind{"cookie file", 64u << 20};
inline constexpr DataFileKind kSessionCookieFileKind{"session cookie file", 64u << 20};

// How links on the way to the file are treated: Beneath follows only those that stay inside the
// directory (openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, Linux 5.6 and later);
// NoLinks follows none at the file itself (O_NOFOLLOW), where the kernel lacks openat2.
enum class DataFileLinks { Beneath, NoLinks };

// What opening a data file found.
struct DataFileLoad {
    enum class Outcome {
        Read,        // `bytes` holds the whole file
        Missing,     // there is no such file (or no such directory)
        WrongKind,   // not a regular file of at most the limit, or reached through a link that is
                     // not allowed: `why` says which, and the file should be put out of the way
        Unreadable,  // a regular file that could not be read (permissions, an I/O error): `why`
    };
    Outcome outcome = Outcome::Missing;
    std::string bytes;
    std::string why;
};

// Opens `name` in `directory` without blocking (O_NONBLOCK, so a FIFO opens at once) and reads
// it whole when it is a regular file of at most `size_limit` bytes; never reads past the limit.
DataFileLoad load_data_file(const std::filesystem::path& directory, std::string_view name, std::uint64_t size_limit,
                            DataFileLinks links);

// The bytes of `name` in `directory`, or nothing when it is missing or unusable. Anything but a
// regular file of at most kind.size_limit bytes inside `directory` is renamed aside as a damaged
// file is (damaged_copy_name: a link is renamed, never what it points to), with one warning line;
// an unreadable file is left where it is, with one warning line. Links are followed only within
// `directory` where the kernel can tell, else not at all.
std::optional<std::string> read_data_file(const std::filesystem::path& directory, std::string_view name,
                                          const DataFileKind& kind);

}  // namespace util
