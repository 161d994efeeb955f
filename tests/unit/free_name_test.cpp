// The free-name scheme and its atomic claim, in a real temporary directory.
#include "util/free_name.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <barrier>
#include <set>
#include <thread>

#include "download_test_support.h"
#include "util/staged_file.h"
#include "util/unique_fd.h"

namespace {

using namespace download_test;
using namespace test_support;

// Checks how a wanted file name becomes a free one: clean or refuse the proposed name, look for a
// free candidate by status, then claim one with an operation that fails if the name exists. The
// status search alone is only a guess, since another writer can take the name before it is used,
// so the claim goes on to the next candidate on EEXIST. Both searches stop after a fixed number of
// attempts. The tests work on real directories, and some replace the claiming step with a callback
// to force a race or a permanent collision.
struct FreeNameCase {
    std::vector<std::string> present;  // entries in the directory; a trailing "/" makes a directory
    std::string requested;
    std::string expected;
};

TEST(FreeNameTest, CheckFileOrAppendPicksTheFirstFreeName) {
    // The number goes before the last dot, so "archive.tar.gz" gives "archive.tar-1.gz", and a
    // leading dot alone starts no extension. A number already after the last dash is counted up:
    // "report-3" gives "report-4", and "scan-007" gives "scan-8" without its zeros. It is held in
    // 32 bits, so 4294967295 wraps to 0, while 99999999999 does not fit and is kept as plain text
    // with "-1" added.
    const std::vector<FreeNameCase> cases = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report-1.pdf"},
        {{"report.pdf", "report-1.pdf"}, "report.pdf", "report-2.pdf"},
        {{"report-3.pdf"}, "report-3.pdf", "report-4.pdf"},
        {{"report-2023.pdf"}, "report-2023.pdf", "report-2024.pdf"},
        {{"my-file.pdf"}, "my-file.pdf", "my-file-1.pdf"},
        {{"scan-007.png"}, "scan-007.png", "scan-8.png"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar-1.gz"},
        {{"notes."}, "notes.", "notes-1."},
        {{"photos.d/"}, "photos.d", "photos-1.d"},
        {{"x-4294967295.txt"}, "x-4294967295.txt", "x-0.txt"},
        {{"x-99999999999.txt"}, "x-99999999999.txt", "x-99999999999-1.txt"},
        {{"x-+5.txt"}, "x-+5.txt", "x-6.txt"},
        {{"x-.txt"}, "x-.txt", "x--1.txt"},
        {{"README"}, "README", "README-1"},
        {{"README", "README-1"}, "README", "README-2"},
        {{".profile"}, ".profile", ".profile-1"},
        {{".config.json"}, ".config.json", ".config-1.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // A new home for each case keeps the files of one row from occupying names in the next.
        TempHome home;
        for (const auto& name : c.present) {
            if (name.ends_with('/'))
                fs::create_directory(home.downloads() / name.substr(0, name.size() - 1));
            else
                write_file(home.downloads() / name, "taken");
        }
        const std::string dir = home.downloads().string();
        EXPECT_EQ(util::check_file_or_append(dir + "/" + c.requested), dir + "/" + c.expected);
    }
}

TEST(FreeNameTest, DanglingSymlinkCountsAsFreeButIsNeverReplaced) {
    TempHome home;
    // The link's target does not exist. A status test that follows links therefore reports nothing
    // there, though the directory entry is present.
    fs::create_symlink(home.root() / "nowhere", home.downloads() / "a.txt");
    const std::string wanted = (home.downloads() / "a.txt").string();
    EXPECT_EQ(util::check_file_or_append(wanted), wanted);

    auto staged = util::StagedFile::create_in(home.downloads());
    ASSERT_TRUE(staged) << staged.error();
    // Publishing meets the link itself as an existing entry, so it moves on to "a-1.txt" where the
    // status search had returned "a.txt".
    auto placed = staged->publish("a.txt");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed->filename(), "a-1.txt");
    EXPECT_TRUE(fs::is_symlink(home.downloads() / "a.txt"));
}

TEST(FreeNameTest, UsableFileNameKeepsOnlyTheFinalComponent) {
    // What follows the last slash is the name, and an empty result, "." or ".." becomes
    // "download". "..x" is an ordinary name and stays. The strings with a NUL are given a length,
    // because construction from the literal alone would stop at the NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "report.pdf"},
        {"../../.profile", ".profile"},
        {"/etc/hosts", "hosts"},
        {"dir/", "download"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"a/..", "download"},
        {"..x", "..x"},
        // A JSON string can carry a NUL; the file system would stop there, and so does the name.
        {std::string("a.txt\0.exe", 10), "a.txt"},
        {std::string("x/\0y", 5), "download"},
    };
    for (const auto& [proposed, expected] : cases) {
        SCOPED_TRACE(proposed);
        EXPECT_EQ(util::usable_file_name(proposed), expected);
    }
}

TEST(FreeNameTest, ProposedNamesWithControlOrBidiCharactersAreRefused) {
    using namespace std::string_literals;
    // Refused are the C0 controls, DEL, the C1 range up to U+009F, and the bidi controls such as
    // U+202A, U+202E, U+2066 and U+2069. In the cut-off row, U+2069 is three bytes in UTF-8 and
    // the three characters kept are "a" and the first two of them.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"report.pdf", true},
        {"r\u00e9sum\u00e9 \u5831\u544a.pdf", true},  // accents and CJK are ordinary text
        {"\u00a0nbsp.txt", true},                     // U+00A0 is C2 A0, just past the C1 range
        {"a\u2069"s.substr(0, 3), true},              // a cut-off sequence is no control
        {"a\0b.txt"s, false},
        {".\0"s, false},
        {"a\nb.txt", false},
        {"tab\t.txt", false},
        {"del\x7f.txt", false},
        {"c1\u0085.txt", false},
        {"c1\u009f.txt", false},
        {"report\u202efdp.exe", false},
        {"x\u202a.txt", false},
        {"x\u2066.txt", false},
        {"x\u2069.txt", false},
    };
    for (const auto& [name, accepted] : cases) {
        // The printed form escapes control characters, which would otherwise garble or cut the
        // trace.
        SCOPED_TRACE(testing::PrintToString(name));
        const auto checked = util::check_proposed_name(name);
        EXPECT_EQ(checked.has_value(), accepted) << (checked ? "" : checked.error());
    }
    // The position counts bytes from zero: in "a", NUL, "b" the NUL is byte 1.
    EXPECT_EQ(util::check_proposed_name("a\0b"s).error(),
              "the file name holds a control character (U+0000) at byte 1; such a name is not saved");
}

TEST(FreeNameTest, FreeNameSearchesEnd) {
    using namespace std::string_literals;
    TempHome home;
    const std::string dir = home.downloads().string();
    // A NUL once made the status test see "." (the directory itself) for every candidate.
    EXPECT_EQ(util::check_file_or_append(dir + "/.\0"s), "");

    util::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY));
    int links = 0;
    // Counts the call and then, through the comma operator, returns EEXIST, so that no candidate
    // can ever be claimed.
    const auto taken_meanwhile = [&](int, const char*) { return ++links, EEXIST; };
    // Starting six below the top of the 32-bit range makes the number wrap within the search. The
    // attempt count, not the number, has to end it.
    auto claimed = util::claim_free_name(dir_fd.get(), "x-4294967290.txt", taken_meanwhile);
    ASSERT_FALSE(claimed);
    EXPECT_EQ(links, util::kFreeNameAttempts);
    EXPECT_EQ(claimed.error(), "no free name among the first 10000 tried");

    links = 0;
    for (const std::string& wanted : {".\0"s, "a\0.txt"s, "a/b"s}) {
        SCOPED_TRACE(testing::PrintToString(wanted));
        EXPECT_FALSE(util::claim_free_name(dir_fd.get(), wanted, taken_meanwhile));
    }
    // A NUL or a slash is refused before the first claim is tried, so the callback has not run.
    EXPECT_EQ(links, 0);

    // Every candidate taken: the search stops at the bound with no name.
    write_file(home.downloads() / "a.txt", "");
    // With "a.txt" itself these files fill all 10000 candidates, "a-1.txt" to "a-9999.txt" being
    // the rest. Each descriptor is a temporary that closes at the end of its statement, so they do
    // not pile up.
    for (int n = 1; n < util::kFreeNameAttempts; ++n)
        util::UniqueFd(::open((dir + "/a-" + std::to_string(n) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644));
    EXPECT_EQ(util::check_file_or_append(dir + "/a.txt"), "");
    // Freeing the very last candidate shows that the bound includes it.
    fs::remove(home.downloads() / "a-9999.txt");
    EXPECT_EQ(util::check_file_or_append(dir + "/a.txt"), dir + "/a-9999.txt");
}

TEST(FreeNameTest, ClaimMovesOnWhenTheNameIsTakenMeanwhile) {
    TempHome home;
    util::UniqueFd dir(::open(home.downloads().c_str(), O_RDONLY | O_DIRECTORY));
    // The status test sees "f.txt" free, but another writer takes it just before our link.
    int attempts = 0;
    auto claimed = util::claim_free_name(dir.get(), "f.txt", [&](int dir_fd, const char* name) {
        // The other writer's file appears only on the first attempt, after the status test has
        // passed. The exclusive create below then fails with EEXIST, and the second attempt gets
        // "f-1.txt".
        if (++attempts == 1) write_file(home.downloads() / name, "theirs");
        int fd = ::openat(dir_fd, name, O_CREAT | O_EXCL | O_WRONLY, 0644);
        // The callback's contract is an errno value on failure and 0 on success.
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
    });
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(*claimed, "f-1.txt");
    EXPECT_EQ(read_file(home.downloads() / "f.txt"), "theirs");
}

TEST(FreeNameTest, ClaimRefusesANameWithANulInsteadOfSearchingForever) {
    TempHome home;
    write_file(home.downloads() / "a", "taken");
    util::UniqueFd dir(::open(home.downloads().c_str(), O_RDONLY | O_DIRECTORY));
    // Every candidate "a\0b-N" reaches the system as "a", which exists: the search never ended.
    auto claimed = util::claim_free_name(dir.get(), std::string("a\0b", 3), [](int, const char*) { return 0; });
    EXPECT_FALSE(claimed);
}

TEST(FreeNameTest, ConcurrentWritersOfOneNameKeepBothFiles) {
    TempHome home;
    constexpr int writers = 8;
    // The barrier holds every writer until all have their content staged, so the publish calls
    // compete for the same name.
    std::barrier start(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            auto staged = util::StagedFile::create_in(home.downloads());
            ASSERT_TRUE(staged) << staged.error();
            const std::string content(100000, static_cast<char>('a' + i));
            ASSERT_TRUE(staged->write_all({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
            start.arrive_and_wait();
            ASSERT_TRUE(staged->publish("same.bin"));
        });
    }
    for (auto& thread : threads) thread.join();

    const auto names = entries(home.downloads());
    // One entry per writer also means that no staging file is left behind.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(writers));
    std::set<char> contents;
    for (const auto& name : names) {
        const std::string content = read_file(home.downloads() / name);
        ASSERT_EQ(content.size(), 100000u) << name;
        // Each writer fills its file with a single letter, so a second letter in a file would mean
        // mixed content. Eight different letters in the end mean that no writer's file was lost.
        EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << name << " mixes writers";
        contents.insert(content[0]);
    }
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(writers));
}

}  // namespace
