// Opening data files beneath their directory, without blocking, and reading them with a bound.
#include "util/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <linux/openat2.h>

#include "util/damaged_file.h"
#include "util/free_name.h"
#include "util/unique_fd.h"
#include "util/warning.h"

namespace util {
namespace {

using Outcome = DataFileLoad::Outcome;

// O_NOCTTY: a terminal standing in for a file must not become the app's controlling terminal.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

DataFileLoad found(Outcome outcome, std::string why = {}) { return {.outcome = outcome, .bytes = {}, .why = why}; }

// The descriptor, or the errno value of the failed open; ENOSYS when openat2 cannot be used.
int open_beneath(int directory, const char* name, UniqueFd& opened) {
    open_how how{};
    how.flags = kOpenFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, directory, name, &how, sizeof how);
    if (fd >= 0) {
        opened = UniqueFd(static_cast<int>(fd));
        return 0;
    }
    // A seccomp filter that does not know the call answers EPERM rather than ENOSYS.
    return errno == EPERM ? ENOSYS : errno;
}

int open_without_links(int directory, const char* name, UniqueFd& opened) {
    opened = UniqueFd(::openat(directory, name, kOpenFlags | O_NOFOLLOW));
    return opened ? 0 : errno;
}

std::string kind_of_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

DataFileLoad load_data_file(const std::filesystem::path& directory, std::string_view name, std::uint64_t size_limit,
                            DataFileLinks links) {
    const UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno == ENOENT ? found(Outcome::Missing) : found(Outcome::Unreadable, error_text(errno));
    const std::string file_name(name);
    UniqueFd fd;
    int error = links == DataFileLinks::Beneath ? open_beneath(dir.get(), file_name.c_str(), fd) : ENOSYS;
    if (error == ENOSYS) error = open_without_links(dir.get(), file_name.c_str(), fd);
    switch (error) {
        case 0:
            break;
        case ENOENT:
            return found(Outcome::Missing);
        case EXDEV:
            return found(Outcome::WrongKind, "it is a link out of " + directory.string());
        case ELOOP:
            return found(Outcome::WrongKind, "it is a link the app does not follow");
        case ENXIO:  // a socket, or a device without its driver
        case ENODEV:
            return found(Outcome::WrongKind, "it is not a regular file");
        default:
            return found(Outcome::Unreadable, error_text(error));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return found(Outcome::Unreadable, error_text(errno));
    if (!S_ISREG(status.st_mode)) return found(Outcome::WrongKind, "it is " + kind_of_file(status.st_mode));
    const std::string too_big = "it is larger than " + size_text(size_limit);
    if (static_cast<std::uint64_t>(status.st_size) > size_limit) return found(Outcome::WrongKind, too_big);

    // The size can change under the read: one byte past the limit is enough to know.
    DataFileLoad read{.outcome = Outcome::Read, .bytes = {}, .why = {}};
    read.bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == read.bytes.size()) {
            if (have > size_limit) return found(Outcome::WrongKind, too_big);
            read.bytes.resize(std::min<std::uint64_t>(size_limit + 1, have * 2 + 4096));
        }
        const ssize_t got = ::read(fd.get(), read.bytes.data() + have, read.bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return found(Outcome::Unreadable, error_text(errno));
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    if (have > size_limit) return found(Outcome::WrongKind, too_big);
    read.bytes.resize(have);
    return read;
}

std::optional<std::string> read_data_file(const std::filesystem::path& directory, std::string_view name,
                                          const DataFileKind& kind) {
    DataFileLoad load = load_data_file(directory, name, kind.size_limit, DataFileLinks::Beneath);
    const std::filesystem::path file = directory / name;
    const std::string what = "the " + std::string(kind.description) + " " + file.string();
    switch (load.outcome) {
        case Outcome::Read:
            return std::move(load.bytes);
        case Outcome::Missing:
            return std::nullopt;
        case Outcome::Unreadable:
            warn("reading " + what + " failed", load.why + "; left as it is");
            return std::nullopt;
        case Outcome::WrongKind:
            break;
    }
    // The name is freed for a sound file of the app's own; what stood there is kept, not removed.
    auto kept = move_damaged_file_aside(file);
    if (!kept) {
        warn(what + " is unusable: " + load.why, "not read, and left as it is: " + kept.error());
        return std::nullopt;
    }
    warn(what + " is unusable: " + load.why, "the app starts without it; it is kept as " + kept->string());
    return std::nullopt;
}

}  // namespace util
