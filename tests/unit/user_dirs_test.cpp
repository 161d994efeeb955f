// The download directory from the XDG user-directories file.
#include "util/user_dirs.h"

#include "download_test_support.h"

namespace {

using namespace download_test;
using namespace test_support;

// The first test gives text straight to util::user_dirs_entry, which finds one key and expands
// $HOME from its argument. The others call util::user_download_dir, which takes the file's place
// and the home from the environment; a TempHome per case keeps them off the real home. They follow
// the order of choice: an entry in the file wins, a missing file or entry leads to Downloads in
// the home, and an unusable path or a failed creation comes back as an error.
TEST(UserDirsTest, EntryForms) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // A value needs its quotes and must come out absolute. $HOME is expanded only as a whole word,
    // so $HOMEX is refused. A backslash keeps the quote after it, blanks may precede the key, the
    // last of two entries wins, and a longer key such as XDG_DOWNLOAD_DIRS does not match.
    const std::vector<Case> cases = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"# comment\n  XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", "/srv/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/u"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"", "/home/u/My \"Files\""},
        {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
        {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/dir\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=/unquoted\n", std::nullopt},
        {"XDG_DOWNLOAD_DIRS=\"/other\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::user_dirs_entry(c.text, "XDG_DOWNLOAD_DIR", "/home/u"), c.expected);
    }
    // With an empty home the entry would turn into /Downloads at the root of the file system, so
    // it has to count as absent.
    EXPECT_EQ(util::user_dirs_entry("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "XDG_DOWNLOAD_DIR", ""), std::nullopt);
}

TEST(UserDirsTest, ReadsTheFileInTheConfigurationDirectory) {
    TempHome home;
    auto dir = util::user_download_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, home.downloads());

    // XDG_CONFIG_HOME only counts when absolute; otherwise ~/.config is read.
    fs::create_directories(home.root() / "elsewhere");
    write_file(home.root() / "elsewhere" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/elsewhere\"\n");
    home.env().set("XDG_CONFIG_HOME", (home.root() / "elsewhere").string());
    EXPECT_EQ(util::user_download_dir().value_or(""), "/elsewhere");
    // The relative value is ignored, not resolved against the working directory, so the answer
    // returns to the file read at the start.
    home.env().set("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(util::user_download_dir().value_or(""), home.downloads());
}

TEST(UserDirsTest, MissingFileOrEntryFallsBackToDownloadsInTheHome) {
    for (const bool with_file : {true, false}) {
        SCOPED_TRACE(with_file ? "file without the entry" : "no file");
        TempHome home;
        // Removed so that the call has to make the directory itself, which the is_directory check
        // below confirms.
        fs::remove(home.downloads());
        if (with_file)
            write_file(home.root() / ".config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        else
            fs::remove(home.root() / ".config" / "user-dirs.dirs");
        auto dir = util::user_download_dir();
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(*dir, home.downloads());
        EXPECT_TRUE(fs::is_directory(home.downloads()));
        // Made once, then found.
        EXPECT_EQ(util::user_download_dir().value_or(""), home.downloads());
    }
}

TEST(UserDirsTest, ADirectoryThatIsNoUtf8PathIsRefused) {
    // The third path is "/srv", a NUL and "/dl", 8 bytes. A NUL is valid UTF-8 but would cut the
    // path short in a system call, so it must be refused with the others.
    for (const std::string& dir :
         {std::string("/srv/dl\xFF"), std::string("/srv/\xC0\x80"), std::string("/srv\0/dl", 8)}) {
        SCOPED_TRACE(dir);
        TempHome home;
        write_file(home.root() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + dir + "\"\n");
        auto found = util::user_download_dir();
        // A bad entry is an error and does not fall back to Downloads, unlike a missing one.
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().find("not a UTF-8 path"), std::string::npos) << found.error();
    }
}

TEST(UserDirsTest, FallbackThatCannotBeMadeSaysWhy) {
    TempHome home;
    fs::remove(home.root() / ".config" / "user-dirs.dirs");
    // The home itself does not exist, so Downloads has no parent to be made in, and the call must
    // fail without creating the home.
    home.env().set("HOME", (home.root() / "no-such-home").string());
    auto dir = util::user_download_dir();
    ASSERT_FALSE(dir);
    EXPECT_NE(dir.error().find("cannot create the download directory"), std::string::npos) << dir.error();
}

}  // namespace
