// Replacing a file through a temporary file and a rename.
#include "util/replace_file.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/unique_fd.h"

namespace util {

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    std::string temporary = file.string() + ".XXXXXX";
    // Unlike mkstemp (0600), this creates the file `mode` less the umask, as a plain open would.
    UniqueFd fd(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, static_cast<int>(mode)));
    if (!fd) return std::unexpected("cannot create " + temporary + ": " + errno_text(errno));
    auto fail = [&](std::string what, int error) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(what + " " + temporary + ": " + errno_text(error));
    };

    while (!bytes.empty()) {
        ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The rename must not reach the disk before the bytes do, or a crash leaves an empty file.
    if (::fsync(fd.get()) != 0) return fail("cannot flush", errno);
    // Closed by hand: a buffered write may fail only here.
    if (::close(fd.release()) != 0) return fail("cannot close", errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail("cannot rename", errno);
    return {};
}

}  // namespace util
