// Staged files: unnamed until complete, then linked exclusively under a free name.
#include "util/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "util/free_name.h"
#include "util/guarded.h"

namespace util {
namespace {

std::string hidden_temp_name() {
    // One generator per thread, seeded on first use, so that naming a file needs no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".trellin-";
    // sizeof counts the closing NUL of the literal, so one is taken off: the index runs from 0 to
    // 35, over the ten digits and 26 letters.
    for (int i = 0; i < 12; ++i) name += digits[generator() % (sizeof digits - 1)];
    return name + ".part";
}

std::string failure_in(const std::filesystem::path& dir, int error_number) {
    return "cannot create a file in " + dir.string() + ": " + error_text(error_number);
}

// Staged entries that have a name (hidden temporary files, the engine's private directories),
// so that the end of the process can remove those whose download never ended.
class NamedStagings {
public:
    static NamedStagings& all() {
        static NamedStagings* stagings = new NamedStagings;  // used until the process ends
        return *stagings;
    }
    // False once the process is ending: nothing new may be staged then.
    bool add(const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        // Tested under the same lock that discard_all holds for its whole sweep: a path is either
        // in the set before the sweep starts or refused after it.
        if (closed_) return false;
        paths_.insert(path);
        return true;
    }
    void remove(const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        paths_.erase(path);
    }
    void discard_all() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (const auto& path : paths_) {
            std::error_code ignored;
            // Works for a file and for a directory with its contents. An error is dropped so that
            // one stubborn path does not keep the rest from being removed.
            std::filesystem::remove_all(path, ignored);
        }
        paths_.clear();
    }

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> paths_;
    bool closed_ = false;
};

// An errno value, so that a refusal by add() is reported through failure_in like a failed system
// call.
constexpr int kClosing = ECANCELED;

}  // namespace

// The members come in three shapes. An unnamed file has file_ and no names; a hidden file has
// file_ and temp_name_; an outside writer's file has both names but no file_. The other methods
// tell them apart by which of these are empty.
StagedFile::StagedFile(std::filesystem::path dir, UniqueFd dir_fd, UniqueFd file, std::string temp_name,
                       std::string private_dir)
    : dir_(std::move(dir)),
      dir_fd_(std::move(dir_fd)),
      file_(std::move(file)),
      temp_name_(std::move(temp_name)),
      private_dir_(std::move(private_dir)) {}

std::expected<StagedFile, std::string> StagedFile::create_in(const std::filesystem::path& dir) {
    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return std::unexpected(failure_in(dir, errno));

    // Mode 0666 less the umask, as for any new file the user saves.
    UniqueFd file(::openat(dir_fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (file) return StagedFile(dir, std::move(dir_fd), std::move(file), {});
    // These errors mean that O_TMPFILE is not supported here: EOPNOTSUPP comes from the file
    // system, EISDIR from a kernel that does not know the flag and sees a directory opened for
    // writing. Others, such as EACCES or ENOSPC, would hit a named file too, so they end the
    // attempt.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::unexpected(failure_in(dir, errno));

    // No unnamed files on this file system: a hidden name of our own, removed unless published.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp_name = hidden_temp_name();
        // Recorded before the file is made, so that it never exists under a name that was not
        // recorded first.
        if (!NamedStagings::all().add(dir / temp_name)) return std::unexpected(failure_in(dir, kClosing));
        UniqueFd named(::openat(dir_fd.get(), temp_name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666));
        if (named) return StagedFile(dir, std::move(dir_fd), std::move(named), std::move(temp_name));
        // Saved at once, because remove() may change errno. Only EEXIST is worth another random
        // name.
        const int error = errno;
        NamedStagings::all().remove(dir / temp_name);
        if (error != EEXIST) return std::unexpected(failure_in(dir, error));
    }
    return std::unexpected(failure_in(dir, EEXIST));
}

std::expected<StagedFile, std::string> StagedFile::create_for_writer(const std::filesystem::path& dir) {
    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return std::unexpected(failure_in(dir, errno));
    std::string private_dir = (dir / ".trellin-download-XXXXXX").string();
    if (!::mkdtemp(private_dir.data())) return std::unexpected(failure_in(dir, errno));
    // The name is known only once mkdtemp has filled in the X's, so here recording follows
    // creation, and a refusal has to take the still empty directory away again.
    if (!NamedStagings::all().add(private_dir)) {
        ::rmdir(private_dir.c_str());
        return std::unexpected(failure_in(dir, kClosing));
    }
    // Both names are kept relative to dir: with ".trellin-download-Ab12Cd" as the directory, the
    // staged name is ".trellin-download-Ab12Cd/file". Nothing is opened here, since the writer
    // creates that file.
    std::string name = std::filesystem::path(private_dir).filename().string();
    return StagedFile(dir, std::move(dir_fd), UniqueFd(), name + "/file", name);
}

StagedFile::~StagedFile() { discard(); }

// Clearing the names at the end makes a second call do nothing, which matters because the
// destructor calls this again after publish(). file_ stays open; an unnamed file lives until it is
// closed.
void StagedFile::discard() noexcept {
    if (dir_fd_ && !temp_name_.empty()) {
        ::unlinkat(dir_fd_.get(), temp_name_.c_str(), 0);
        // The set holds one path per staging: the file itself here, or the private directory,
        // which is taken out below.
        if (private_dir_.empty()) NamedStagings::all().remove(dir_ / temp_name_);
    }
    if (!private_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_ / private_dir_, ignored);
        NamedStagings::all().remove(dir_ / private_dir_);
    }
    temp_name_.clear();
    private_dir_.clear();
}

std::filesystem::path StagedFile::staged_path() const {
    return temp_name_.empty() ? std::filesystem::path() : dir_ / temp_name_;
}

void discard_all_staged_files() noexcept {
    guarded("discarding unfinished downloads failed", [] { NamedStagings::all().discard_all(); });
}

std::expected<void, int> write_all_to(int fd, std::span<const std::uint8_t> bytes) {
    // A short write drops what was taken and goes round again: of 10 bytes with 4 written, 6
    // remain. EINTR means that nothing was written, so the same bytes are tried again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> StagedFile::write_all(std::span<const std::uint8_t> bytes) {
    if (auto written = write_all_to(file_.get(), bytes); !written)
        return std::unexpected("cannot write the file in " + dir_.string() + ": " + error_text(written.error()));
    return {};
}

namespace {

// The link failed because the file system has no hard links (vfat, exFAT, many FUSE mounts).
bool lacks_hard_links(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

int StagedFile::copy_as(int dir_fd, const char* name) {
    // A duplicate, so that closing source leaves file_ open. It shares its file position with
    // file_, which stands at the end after writing; the copy therefore reads at its own offset,
    // from.
    UniqueFd source(file_ ? ::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0)
                          : ::openat(dir_fd, temp_name_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return errno;
    UniqueFd target(::openat(dir_fd, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
    if (!target) return errno;
    // The error is passed by value, so errno is read before unlinkat can change it. Used only once
    // the target was created here; earlier returns must not unlink a name that belongs to someone
    // else.
    const auto failed = [&](int error) {
        ::unlinkat(dir_fd, name, 0);
        return error;
    };
    off_t from = 0;
    for (;;) {
        // Moves up to 1 GiB a call and advances both from and the target's own position; 0 means
        // the end of the source.
        const ssize_t copied = ::copy_file_range(source.get(), &from, target.get(), nullptr, 1 << 30, 0);
        if (copied == 0) break;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failed(errno);
        // No in-kernel copy between these files: through a buffer.
        std::vector<std::uint8_t> buffer(1 << 20);
        // Carries on where the kernel copy stopped: from and the target's position agree, so bytes
        // already copied are neither repeated nor skipped.
        for (;;) {
            const ssize_t got = ::pread(source.get(), buffer.data(), buffer.size(), from);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return failed(errno);
            if (got == 0) break;
            if (auto written = write_all_to(target.get(), {buffer.data(), static_cast<std::size_t>(got)}); !written)
                return failed(written.error());
            from += got;
        }
        break;
    }
    if (::close(target.release()) != 0) return failed(errno);
    return 0;
}

std::expected<std::filesystem::path, std::string> StagedFile::publish(const std::string& wanted_name) {
    // Tries one candidate name and gives 0 or an errno value. The ways are ordered from cheapest
    // to dearest, and each of them fails with EEXIST when the name is taken instead of replacing
    // the file.
    const auto link_as = [this](int dir_fd, const char* name) -> int {
        if (!temp_name_.empty()) {
            if (::linkat(dir_fd, temp_name_.c_str(), dir_fd, name, 0) == 0) return 0;
            if (!lacks_hard_links(errno)) return errno;
            // Without hard links the staged name itself moves, still never over another file.
            if (::renameat2(dir_fd, temp_name_.c_str(), dir_fd, name, RENAME_NOREPLACE) == 0) return 0;
            // EINVAL is how a file system says it does not know RENAME_NOREPLACE; only then, or
            // without support at all, is the content copied.
            if (errno != EINVAL && !lacks_hard_links(errno)) return errno;
            return copy_as(dir_fd, name);
        }
        // An unnamed file is linked through its /proc entry; AT_EMPTY_PATH would need a
        // capability that ordinary users lack.
        const std::string proc_path = "/proc/self/fd/" + std::to_string(file_.get());
        // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the file
        // behind it.
        if (::linkat(AT_FDCWD, proc_path.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
        int error = errno;
        // ENOENT here can mean that /proc is not mounted, so the descriptor is linked directly,
        // which works where the process has the capability.
        if (error == ENOENT) error = ::linkat(file_.get(), "", dir_fd, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
        if (error == 0 || !lacks_hard_links(error)) return error;
        return copy_as(dir_fd, name);
    };
    auto name = claim_free_name(dir_fd_.get(), wanted_name, link_as);
    if (!name) return std::unexpected("cannot save " + (dir_ / wanted_name).string() + ": " + name.error());
    // Only after success, so a failed publish() keeps the staged content. After a link or copy
    // this removes the extra staged name; after a rename that name is already gone and the failing
    // unlink is ignored.
    discard();
    return dir_ / *name;
}

}  // namespace util
