// A start's command line: the options, and what each link and file opens, against a document
// with one protocol handler and one file handler.
#include "app/launch.h"

#include <gtest/gtest.h>

#include <map>

#include "app/badge.h"
#include "test_support.h"

namespace {

// Follows a start from its raw arguments to the pages it opens. parse_command_line sorts them into
// a CommandLine, and plan_launches matches that against the document built here, giving launches
// and refusals. LaunchFiles then queues launches with files and gives each file an id, through
// which read_launch_file gets at its bytes. The badge tests at the end stand apart: title_count
// reads a number from a title, and Badge settles which of the title's and the page's counts is
// shown.
app::AppDocument notes_document() {
    app::AppDocument document;
    app::WindowConfig window;
    window.url = "https://notes.example.com/app";
    window.url_type = "web";
    document.windows.push_back(window);
    document.protocol_handlers = {{"web+notes", "https://notes.example.com/open?u=%s"},
                                  {"mailto", "https://notes.example.com/mail#%s"}};
    document.file_handlers = {
        {"https://notes.example.com/open-file", {{"text/markdown", {".md", ".Markdown"}}}},
        {"https://notes.example.com/open-image", {{"image/*", {}}}},
    };
    return document;
}

// Builds the state that parsing leaves behind, so that the planning cases do not depend on the
// parser. The refused texts stand for what parsing has already turned down.
app::CommandLine with_arguments(std::vector<std::string> arguments, std::vector<std::string> refused = {}) {
    app::CommandLine line;
    line.arguments = std::move(arguments);
    line.refused = std::move(refused);
    return line;
}

// The same for a start with --open-page, which carries an address and no arguments.
app::CommandLine opening(std::string url) {
    app::CommandLine line;
    line.open_page = std::move(url);
    return line;
}

TEST(LaunchTest, ReadsTheCommandLine) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool hidden;
        // Stays nullopt both when the option is absent and when its address is missing; only the
        // refusal tells the two apart.
        std::optional<std::string> open_page;
        // What is left for links and files, in the order given. After -- even --hidden lands here
        // and the hidden flag stays false.
        std::vector<std::string> rest;
        // A refusal does not end the parse: --fast is refused, and the a.md behind it is still
        // kept.
        std::vector<std::string> refused;
    } cases[] = {
        {"nothing", {}, false, std::nullopt, {}, {}},
        {"autostart", {"--hidden"}, true, std::nullopt, {}, {}},
        {"shortcut", {"--open-page", "https://notes.example.com/new"}, false, "https://notes.example.com/new", {}, {}},
        {"shortcut with =", {"--open-page=https://a/b"}, false, "https://a/b", {}, {}},
        {"links and files", {"web+notes:x", "a.md"}, false, std::nullopt, {"web+notes:x", "a.md"}, {}},
        {"after --", {"--", "--hidden"}, false, std::nullopt, {"--hidden"}, {}},
        {"missing address", {"--open-page"}, false, std::nullopt, {}, {"--open-page needs an address"}},
        {"unknown option", {"--fast", "a.md"}, false, std::nullopt, {"a.md"}, {"unknown option --fast"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const app::CommandLine line = app::parse_command_line(c.arguments);
        EXPECT_EQ(line.hidden, c.hidden);
        EXPECT_EQ(line.open_page, c.open_page);
        EXPECT_EQ(line.arguments, c.rest);
        EXPECT_EQ(line.refused, c.refused);
    }
}

TEST(LaunchTest, FillsTheHandlersAddressWithTheEscapedLink) {
    // Letters, digits and -_.!~*'() stay as they are, and other characters become the %XX of their
    // UTF-8 bytes, so ü gives %C3%BC. A percent sign in the link is escaped too: %25 becomes
    // %2525, and a %s in the link becomes %25s instead of acting as a second placeholder.
    const struct {
        const char* link;
        const char* address;
    } cases[] = {
        {"web+notes:today", "https://notes.example.com/open?u=web%2Bnotes%3Atoday"},
        {"web+notes://a b/ü?x=1&y=2#f",
         "https://notes.example.com/open?u=web%2Bnotes%3A%2F%2Fa%20b%2F%C3%BC%3Fx%3D1%26y%3D2%23f"},
        {"web+notes:-_.!~*'()", "https://notes.example.com/open?u=web%2Bnotes%3A-_.!~*'()"},
        {"web+notes:%s%25", "https://notes.example.com/open?u=web%2Bnotes%3A%25s%2525"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(app::handler_address("https://notes.example.com/open?u=%s", c.link), c.address);
    }
}

TEST(LaunchTest, MatchesEachArgumentToItsHandler) {
    test_support::TempDir dir;
    const auto& root = dir.path();
    for (const char* name : {"note.md", "Upper.MARKDOWN", "photo.jpg", "plain.txt", "typed", "c:notes"})
        test_support::write_file(root / name, "x");
    // Its name has a handled extension, so only a check for a regular file can refuse it.
    std::filesystem::create_directory(root / "folder.md");
    // What the system would say of each file's content.
    const std::map<std::string, std::string> types{{"typed", "text/markdown"},
                                                   {"photo.jpg", "image/jpeg"},
                                                   {"plain.txt", "text/plain"},
                                                   {"note.md", "text/plain"}};
    // Stands in for the system's lookup. Names outside the table, such as Upper.MARKDOWN and
    // c:notes, get an empty type, so the first must match by extension without regard to case.
    const app::ContentTypeOf type_of = [&](const std::string& path) {
        const auto found = types.find(std::filesystem::path(path).filename().string());
        return found == types.end() ? std::string() : found->second;
    };
    // The path is absolute and brings its own slash, which makes the usual three slashes after the
    // scheme.
    const std::string file_uri = "file://" + (root / "note.md").string();
    const std::string dir_name = root.string();
    const std::string md = "https://notes.example.com/open-file";
    const struct {
        const char* name;
        app::CommandLine line;
        // Files are grouped by handler: note.md matches by extension and typed by content type,
        // yet both go into one launch, in argument order. A link or a page gives a launch with an
        // empty file list.
        std::vector<app::Launch> launches;
        // Texts name the argument as it was typed, not the resolved path. Refusals from parsing
        // come before those from planning.
        std::vector<std::string> refused;
    } cases[] = {
        {"a link of a handled scheme, any case",
         with_arguments({"WEB+Notes:x"}),
         {{"https://notes.example.com/open?u=WEB%2BNotes%3Ax", {}}},
         {}},
        {"mailto", with_arguments({"mailto:a@b.c"}), {{"https://notes.example.com/mail#mailto%3Aa%40b.c", {}}}, {}},
        {"a link nothing handles", with_arguments({"irc://x"}), {}, {"irc://x: the app handles no irc: links"}},
        {"a relative path, by its extension although the system calls it text",
         with_arguments({"note.md"}),
         {{md, {{dir_name + "/note.md", "note.md", "text/markdown"}}}},
         {}},
        {"a file:// URI",
         with_arguments({file_uri}),
         {{md, {{dir_name + "/note.md", "note.md", "text/markdown"}}}},
         {}},
        {"an extension in another case",
         with_arguments({"Upper.MARKDOWN"}),
         {{md, {{dir_name + "/Upper.MARKDOWN", "Upper.MARKDOWN", "text/markdown"}}}},
         {}},
        {"by content type alone",
         with_arguments({"typed"}),
         {{md, {{dir_name + "/typed", "typed", "text/markdown"}}}},
         {}},
        {"a wildcard type",
         with_arguments({"photo.jpg"}),
         {{"https://notes.example.com/open-image", {{dir_name + "/photo.jpg", "photo.jpg", "image/jpeg"}}}},
         {}},
        {"two files for one handler go in one launch",
         with_arguments({"note.md", "typed"}),
         {{md, {{dir_name + "/note.md", "note.md", "text/markdown"}, {dir_name + "/typed", "typed", "text/markdown"}}}},
         {}},
        {"a one-letter scheme is a file name",
         with_arguments({"c:notes"}),
         {},
         {"c:notes: the app opens no files of this kind"}},
        {"a file of no handled kind",
         with_arguments({"plain.txt"}),
         {},
         {"plain.txt: the app opens no files of this kind"}},
        {"a missing file", with_arguments({"gone.md"}), {}, {"gone.md: not a file"}},
        {"a directory", with_arguments({"folder.md"}), {}, {"folder.md: not a file"}},
        {"the app's own page", opening("https://notes.example.com/new"), {{"https://notes.example.com/new", {}}}, {}},
        {"another site's page",
         opening("https://evil.example/"),
         {},
         {"--open-page https://evil.example/: not an address of the app's origin https://notes.example.com:443"}},
        {"a page of another scheme",
         opening("javascript:alert(1)"),
         {},
         {"--open-page javascript:alert(1): not an address of the app's origin https://notes.example.com:443"}},
        {"refusals of the command line come first",
         with_arguments({"irc:x"}, {"unknown option --x"}),
         {},
         {"unknown option --x", "irc:x: the app handles no irc: links"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is passed in, so relative names resolve against root whatever directory
        // the test runs in.
        const app::LaunchPlan plan = app::plan_launches(notes_document(), c.line, root.string(), type_of);
        EXPECT_EQ(plan.launches, c.launches);
        EXPECT_EQ(plan.refused, c.refused);
    }
}

TEST(LaunchTest, OnlyHandedOutFilesCanBeFoundAndEachLaunchIsTakenOnce) {
    test_support::TempDir dir;
    // The length is given because of the NUL inside; the same three bytes must come back from
    // read_launch_file.
    test_support::write_file(dir.path() / "a.md", std::string("#\0\xff", 3));
    app::LaunchFiles files;
    files.add({"https://notes.example.com/open-file", {{(dir.path() / "a.md").string(), "a.md", "text/markdown"}}});
    files.add({"https://notes.example.com/page", {}});  // no files: nothing for the queue
    const auto taken = files.take();
    ASSERT_EQ(taken.size(), 1u);
    // The first file gets id 1. The JSON carries the name and the type but not the path, so the
    // page learns nothing of where the file lies.
    EXPECT_EQ(
        app::LaunchFiles::to_json(taken),
        R"([{"targetURL":"https://notes.example.com/open-file","files":[{"id":1,"name":"a.md","type":"text/markdown"}]}])");
    EXPECT_TRUE(files.take().empty());
    // Looked up after the queue was emptied: take() ends the launch's wait, not the life of its
    // file ids.
    const auto found = files.find(taken[0].files[0].id);
    ASSERT_TRUE(found);
    EXPECT_EQ(app::read_launch_file(*found, 100), std::string("#\0\xff", 3));
    // The launch without files used up no id, so 2 is unknown, and 0 is not an id that was handed
    // out.
    EXPECT_FALSE(files.find(2));
    EXPECT_FALSE(files.find(0));
}

TEST(LaunchTest, ReadingRefusesLargeFilesAndWhatIsGone) {
    test_support::TempDir dir;
    // One byte over the limit of 100 that is passed below.
    test_support::write_file(dir.path() / "big.md", std::string(101, 'x'));
    const auto big = app::read_launch_file({(dir.path() / "big.md").string(), "big.md", ""}, 100);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "big.md is too large to hand to the page");
    const auto gone = app::read_launch_file({(dir.path() / "gone.md").string(), "gone.md", ""}, 100);
    ASSERT_FALSE(gone);
    // Searched for as a part, so the message may hold more than these words.
    EXPECT_NE(gone.error().find("cannot open gone.md"), std::string::npos);
}

TEST(BadgeTest, ReadsTheTitlesLeadingCount) {
    // The count must open the title, in parentheses, as digits with an optional plus: (12+) gives
    // 12. Zero means no badge. Twenty nines do not fit a long and give nothing, not a clamped
    // number.
    const struct {
        const char* title;
        std::optional<long> count;
    } cases[] = {
        {"(3) Inbox", 3},
        {"(12+) Mail", 12},
        {"(0) Inbox", std::nullopt},
        {"Inbox (3)", std::nullopt},
        {"(x) Inbox", std::nullopt},
        {"()", std::nullopt},
        {"(3", std::nullopt},
        {"(-3) a", std::nullopt},
        {"(99999999999999999999) a", std::nullopt},
        {"(7)", 7},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(app::title_count(c.title), c.count);
    }
}

TEST(BadgeTest, ThePagesCountWinsOverTheTitleAndOnlyChangesAreShown) {
    // Records each call to the callback, so showing an unchanged count again would add an entry
    // and fail the comparison.
    std::vector<std::optional<long>> shown;
    app::Badge badge([&](std::optional<long> count) { shown.push_back(count); });
    badge.title_changed("(3) Inbox");
    badge.title_changed("(3) Inbox – read");
    badge.set_by_page(5);
    badge.title_changed("(4) Inbox");  // the page's own count still stands
    // Shows no badge at once and does not go back to the 4 of the current title. It does end the
    // page's hold, so the next title's 2 is shown.
    badge.clear_by_page();
    badge.title_changed("(2) Inbox");
    // Zero from the page removes the badge, which is the last nullopt expected. The title without
    // a count that follows changes nothing and adds no entry.
    badge.set_by_page(0);
    badge.title_changed("Inbox");
    const std::vector<std::optional<long>> expected{3, 5, std::nullopt, 2, std::nullopt};
    EXPECT_EQ(shown, expected);
}

}  // namespace
