// Data files are read only when they are plain files of a bounded size inside their directory;
// anything else is put out of the way without being read, and without touching where a link points.
#include "util/data_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::entries;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using util::DataFileLinks;
using Outcome = util::DataFileLoad::Outcome;

// The expected text "larger than 1000 bytes" in the table below repeats this number, so the two
// must change together.
constexpr std::uint64_t kLimit = 1000;

// Each case makes "file" in `dir` (and may use `outside`, a sibling directory).
struct FileCase {
    // `make` runs after both directories exist. `why` is a piece of the reason given and is looked
    // up for WrongKind alone; an empty one matches any reason.
    const char* what;
    std::function<void(const fs::path& dir, const fs::path& outside)> make;
    Outcome beneath;   // with openat2
    Outcome no_links;  // where the kernel lacks it
    std::string_view why;
};

// The two modes part at links. Beneath follows a link that stays inside the directory, so it reads
// one to a file in it and finds a dangling one Missing. NoLinks turns down every link here without
// asking where it leads, so both are WrongKind.
const FileCase kCases[] = {
    {"a plain file", [](auto& d, auto&) { write_file(d / "file", "plain"); }, Outcome::Read, Outcome::Read, ""},
    {"no file", [](auto&, auto&) {}, Outcome::Missing, Outcome::Missing, ""},
    {"a file of exactly the limit", [](auto& d, auto&) { write_file(d / "file", std::string(kLimit, 'x')); },
     Outcome::Read, Outcome::Read, ""},
    {"a file one byte over the limit", [](auto& d, auto&) { write_file(d / "file", std::string(kLimit + 1, 'x')); },
     Outcome::WrongKind, Outcome::WrongKind, "larger than 1000 bytes"},
    {"a sparse file of a terabyte",
     [](auto& d, auto&) {
         write_file(d / "file", "");
         // 1 << 40 bytes of length with no data written, so the case costs next to no disk space.
         // The size has to be checked before anything is read or allocated.
         fs::resize_file(d / "file", std::uint64_t(1) << 40);
     },
     Outcome::WrongKind, Outcome::WrongKind, "larger than"},
    {"a FIFO", [](auto& d, auto&) { ASSERT_EQ(::mkfifo((d / "file").c_str(), 0600), 0); }, Outcome::WrongKind,
     Outcome::WrongKind, "a FIFO"},
    {"a directory", [](auto& d, auto&) { fs::create_directory(d / "file"); }, Outcome::WrongKind, Outcome::WrongKind,
     "a directory"},
    {"a link to /dev/zero", [](auto& d, auto&) { fs::create_symlink("/dev/zero", d / "file"); }, Outcome::WrongKind,
     Outcome::WrongKind, "link"},
    {"a relative link out of the directory",
     [](auto& d, auto& o) {
         write_file(o / "target", "someone else's");
         // The target is resolved from the directory holding the link: data/file leads to
         // outside/target, a real file that must still not be read.
         fs::create_symlink("../outside/target", d / "file");
     },
     Outcome::WrongKind, Outcome::WrongKind, "link"},
    {"a link to a plain file in a subdirectory",
     [](auto& d, auto&) {
         fs::create_directory(d / "sub");
         write_file(d / "sub" / "kept", "plain");
         fs::create_symlink("sub/kept", d / "file");
     },
     Outcome::Read, Outcome::WrongKind, ""},
    {"a link to a plain file beside it",
     [](auto& d, auto&) {
         write_file(d / "beside", "plain");
         fs::create_symlink("beside", d / "file");
     },
     Outcome::Read, Outcome::WrongKind, ""},
    {"a dangling link", [](auto& d, auto&) { fs::create_symlink("nowhere", d / "file"); }, Outcome::Missing,
     Outcome::WrongKind, ""},
};

TEST(DataFileTest, OnlyPlainFilesWithinTheBoundAndTheDirectoryAreRead) {
    // Asking for each mode explicitly tests the fallback on kernels that do have openat2 as well.
    for (const DataFileLinks links : {DataFileLinks::Beneath, DataFileLinks::NoLinks}) {
        for (const FileCase& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (links == DataFileLinks::Beneath ? ", beneath" : ", no links"));
            // A new tree per case, because the cases all use the name "file".
            TempDir top;
            const fs::path dir = top.path() / "data", outside = top.path() / "outside";
            fs::create_directories(dir);
            fs::create_directories(outside);
            c.make(dir, outside);
            const util::DataFileLoad load = util::load_data_file(dir, "file", kLimit, links);
            const Outcome expected = links == DataFileLinks::Beneath ? c.beneath : c.no_links;
            EXPECT_EQ(load.outcome, expected) << load.why;
            if (expected == Outcome::WrongKind) {
                EXPECT_NE(load.why.find(c.why), std::string::npos) << load.why;
            }
            if (load.outcome == Outcome::Read) {
                // read_file goes through the name again, so for a link that was followed this
                // compares with the contents of its target.
                EXPECT_EQ(load.bytes, read_file(dir / "file"));
            }
        }
    }
}

TEST(DataFileTest, AFifoWithAWriterWaitingIsNotReadEither) {
    // Opening never blocks, and a FIFO is turned down before any read could wait for the writer.
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "file").c_str(), 0600), 0);
    // Opening for both reading and writing succeeds at once on Linux, while a write-only
    // non-blocking open would fail without a reader. With this end open, a read would find no end
    // of file; without it the FIFO would look like an empty file.
    const int writer = ::open((dir.path() / "file").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto load = util::load_data_file(dir.path(), "file", kLimit, DataFileLinks::Beneath);
    ::close(writer);
    EXPECT_EQ(load.outcome, Outcome::WrongKind);
}

// read_data_file goes a step further than load_data_file: it moves the refused entry aside and
// reports that on stderr. With a link, the entry moved must be the link itself.
TEST(DataFileTest, AFileOfTheWrongKindIsKeptAsideAndWhatALinkNamesIsLeftAlone) {
    TempDir top;
    const fs::path dir = top.path() / "data";
    fs::create_directories(dir);
    write_file(top.path() / "target", "someone else's");
    fs::create_symlink(top.path() / "target", dir / "cookies");

    testing::internal::CaptureStderr();
    const auto read = util::read_data_file(dir, "cookies", util::kCookieFileKind);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(read);
    const auto names = entries(dir);
    // One entry means the old name is free again and nothing else was left behind.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("cookies.damaged-")) << names[0];
    EXPECT_TRUE(fs::is_symlink(dir / names[0]));
    EXPECT_EQ(read_file(top.path() / "target"), "someone else's");
    // One line in all, which names both the old path and the place where the file is kept.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the cookie file " + (dir / "cookies").string()), std::string::npos) << said;
    EXPECT_NE(said.find((dir / names[0]).string()), std::string::npos) << said;
}

// A missing file is a normal state, and so is a missing directory: both give an empty result,
// print nothing and create nothing.
TEST(DataFileTest, PlainAndMissingFilesAreReadWithoutAWord) {
    TempDir dir;
    write_file(dir.path() / "zoom-levels", "http://a 110\n");
    testing::internal::CaptureStderr();
    const auto plain = util::read_data_file(dir.path(), "zoom-levels", util::kZoomLevelsFileKind);
    const auto missing = util::read_data_file(dir.path(), "permissions", util::kPermissionsFileKind);
    const auto no_directory = util::read_data_file(dir.path() / "gone", "permissions", util::kPermissionsFileKind);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plain, "http://a 110\n");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(no_directory);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"zoom-levels"});
}

TEST(DataFileTest, AnUnreadableFileIsSaidAndLeftWhereItIs) {
    TempDir dir;
    // Others need search permission on the directory to reach the file at all. With that granted,
    // the refusal comes from the file's own mode, set to none below.
    fs::permissions(dir.path(), fs::perms(0755));
    write_file(dir.path() / "permissions", "secret");
    fs::permissions(dir.path() / "permissions", fs::perms::none);
    // Tried by a user without root's override (the tests may run as root).
    const std::string outcome = test_support::run_in_child([&] {
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return std::string("setresuid failed");
        testing::internal::CaptureStderr();
        const auto read = util::read_data_file(dir.path(), "permissions", util::kPermissionsFileKind);
        const std::string said = testing::internal::GetCapturedStderr();
        if (read) return std::string("read");
        // Sends the unexpected text back as the result, so that the comparison in the parent shows
        // it.
        if (said.find("Permission denied") == std::string::npos) return "said " + said;
        return std::string("ok");
    });
    EXPECT_EQ(outcome, "ok");
    // No permission to read is not treated as damage: the file keeps its name and no copy is put
    // aside.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"permissions"});
}

}  // namespace
