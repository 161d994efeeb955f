// Replacing a file whole: the new bytes or, after a failure, the old file and nothing beside it.
#include "util/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace test_support;

// Each test calls util::replace_file on a path inside a fresh temporary directory, then compares
// the result with what is left on disk. The first covers success: exact bytes, mode and a
// directory that holds the file alone. The others make one step fail in turn, the write, the
// rename and the creation, and match the start of the error text to tell which step gave up.
// Wherever a directory exists, its listing is compared whole, so a leftover temporary file under
// any name fails the test.
TEST(ReplaceFileTest, TheFileHoldsExactlyTheNewBytesWithTheModeOfTheUmask) {
    struct Case {
        std::optional<std::string> old_bytes;
        std::string new_bytes;
    };
    // The last case needs its explicit length of 8 (one NUL, six letters, one 0xFF), since a plain
    // literal would end at the leading NUL and test an empty string.
    const Case cases[] = {
        {std::nullopt, "first"},
        {"a longer old content", "new"},
        {"old", ""},
        {"old", std::string("\0binary\xFF", 8)},
    };
    // The umask can only be read by setting it, so it is put to 0 for a moment and set back on the
    // next line, before a file is created.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_bytes.value_or("(no file)") + " -> " + c.new_bytes);
        const TempDir dir("replace-file-test");
        const fs::path file = dir.path() / "state";
        if (c.old_bytes) write_file(file, *c.old_bytes);
        const auto replaced = util::replace_file(file, c.new_bytes);
        ASSERT_TRUE(replaced) << replaced.error();
        EXPECT_EQ(read_file(file), c.new_bytes);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // With a umask of 022 this asks for 0644. A file left with the 0600 that mkstemp gives
        // would fail here.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state"});
    }
}

TEST(ReplaceFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const TempDir dir("replace-file-test");
    const fs::path file = dir.path() / "state";
    write_file(file, "old bytes");
    // A file-size limit makes the write fail part way, in a child so that the limit stays there.
    const std::string error = run_in_child([&] {
        // Exceeding the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
        // write return an error that replace_file can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{.rlim_cur = 4, .rlim_max = 4};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
        const auto replaced = util::replace_file(file, std::string(4096, 'n'));
        return replaced ? std::string("replaced") : replaced.error();
    });
    EXPECT_TRUE(error.starts_with("cannot write " + file.string() + ".")) << error;
    EXPECT_EQ(read_file(file), "old bytes");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state"});
}

TEST(ReplaceFileTest, AFailedRenameRemovesTheTemporaryFile) {
    // A directory under the file's name cannot be replaced by a rename, even by root.
    const TempDir dir("replace-file-test");
    const fs::path file = dir.path() / "state";
    // The file name is taken by a directory that is not empty, so writing beside it can succeed
    // and the failure comes at the rename.
    fs::create_directories(file / "occupied");
    const auto replaced = util::replace_file(file, "new");
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("cannot rename " + file.string() + ".")) << replaced.error();
    EXPECT_TRUE(fs::is_directory(file / "occupied"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state"});
}

TEST(ReplaceFileTest, AMissingDirectorySaysWhatCouldNotBeCreated) {
    const TempDir dir("replace-file-test");
    const auto replaced = util::replace_file(dir.path() / "absent" / "state", "new");
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("cannot create " + (dir.path() / "absent" / "state").string() + "."))
        << replaced.error();
    EXPECT_NE(replaced.error().find("No such file or directory"), std::string::npos) << replaced.error();
}

}  // namespace
