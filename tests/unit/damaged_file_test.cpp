// Damaged files are kept aside under names that say so, and never lost on the way.
#include "util/damaged_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using test_support::entries;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// The time is given in seconds since the epoch, so 0 becomes 19700101T000000Z. The suffix goes
// after the whole name, leading dot included.
TEST(DamagedFileTest, TheKeptCopyIsNamedAfterTheFileAndTheTimeInUtc) {
    EXPECT_EQ(util::damaged_copy_name("cookies", 1797441255), "cookies.damaged-20261216T171415Z");
    EXPECT_EQ(util::damaged_copy_name(".window-state", 0), ".window-state.damaged-19700101T000000Z");
}

TEST(DamagedFileTest, MendingKeepsTheOriginalBesideTheMendedFile) {
    TempDir dir;
    const auto file = dir.path() / "cookies";
    // The explicit length 8 keeps the three NUL bytes after the five of "good\n"; a plain literal
    // would lose them.
    write_file(file, std::string("good\n\0\0\0", 8));
    auto kept = util::mend_file(file, "good\n");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->parent_path(), dir.path());
    EXPECT_TRUE(kept->filename().string().starts_with("cookies.damaged-"));
    EXPECT_EQ(read_file(*kept), std::string("good\n\0\0\0", 8));
    EXPECT_EQ(read_file(file), "good\n");
    EXPECT_EQ(entries(dir.path()).size(), 2u);

    // Damaged again within the same second: the first kept copy stays as it was.
    write_file(file, "cut");
    auto second = util::mend_file(file, "");
    ASSERT_TRUE(second) << second.error();
    // The time in the name has a resolution of one second, so a second mend may meet a name
    // already taken. It must pick another and not overwrite the earlier copy.
    EXPECT_NE(*second, *kept);
    EXPECT_EQ(read_file(*second), "cut");
    EXPECT_EQ(read_file(*kept), std::string("good\n\0\0\0", 8));
    EXPECT_EQ(read_file(file), "");
}

TEST(DamagedFileTest, MovingAsideLeavesNoFileUnderTheOldName) {
    TempDir dir;
    const auto file = dir.path() / ".window-state";
    write_file(file, "junk");
    auto kept = util::move_damaged_file_aside(file);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(read_file(*kept), "junk");
}

TEST(DamagedFileTest, AFileThatCannotBeKeptAsideIsLeftAsItIs) {
    TempDir dir;
    const auto file = dir.path() / "permissions";
    write_file(file, "junk");
    // 0555, tried by a user without root's override (the tests may run as root).
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
    // Giving up all three user ids cannot be undone within a process, so it is done in a child and
    // the result comes back as a string.
    const std::string outcome = test_support::run_in_child([&] {
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return std::string("setresuid failed");
        auto mended = util::mend_file(file, "");
        auto moved = util::move_damaged_file_aside(file);
        return std::string(mended ? "mended " : "refused ") + (moved ? "moved" : "refused");
    });
    EXPECT_EQ(outcome, "refused refused");
    // Both calls need to create or rename an entry in a directory that forbids it. Failing must
    // leave the original whole and no partial copy beside it.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"permissions"});
    EXPECT_EQ(read_file(file), "junk");
}

}  // namespace
