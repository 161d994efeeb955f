// Who may ask for a permission, and how the answers are kept.
#include "app/permissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "test_support.h"

namespace {

using shell::PermissionKind;

TEST(PermissionsTest, OnlyTheAppsOwnOriginMayAsk) {
    const std::pair<const char*, bool> cases[] = {
        {"https://notes.example.com", true},
        {"http://notes.example.com", false},
        {"https://notes.example.com:8443", false},
        {"https://other.example.com", false},
        {"https://sub.notes.example.com", false},
        {"https://notes.example.com.evil.example", false},
        {"", false},
        {"file:///", false},
        {"https://notes.example.com/path", false},  // an origin has no path
    };
    for (const auto& [origin, may] : cases) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(app::may_ask_permission(origin, "https://notes.example.com:443"), may);
    }
    EXPECT_FALSE(app::may_ask_permission("https://notes.example.com", ""));
}

TEST(PermissionsTest, ThePromptNamesTheSiteAndTheWish) {
    const auto prompt = app::permission_prompt("https://notes.example.com", PermissionKind::Camera);
    EXPECT_EQ(prompt.question, "notes.example.com wants to use your camera");
    EXPECT_EQ(prompt.title, "notes.example.com");
}

TEST(PermissionsTest, TheFileKeepsEveryKindAndSkipsWhatItCannotRead) {
    const app::PermissionTable table = {
        {{"https://a.example", PermissionKind::Notifications}, true},
        {{"https://a.example", PermissionKind::Geolocation}, false},
        {{"http://a.example:8080", PermissionKind::CameraAndMicrophone}, true},
        {{"https://a.example", PermissionKind::ScreenSharing}, false},
        {{"https://a.example", PermissionKind::ClipboardRead}, true},
        {{"https://a.example", PermissionKind::Camera}, true},
        {{"https://a.example", PermissionKind::Microphone}, false},
    };
    EXPECT_EQ(app::decode_permissions(app::encode_permissions(table)), table);

    const auto read = app::decode_permissions(
        "https://a.example notifications allow\n"
        "https://a.example geolocation maybe\n"      // no such answer
        "https://a.example teleport allow\n"         // no such kind
        "https://a.example/path camera allow\n"      // not an origin
        "https://a.example microphone deny extra\n"  // too many words
        "https://a.example camera\n"                 // too few
        "\n"
        "https://b.example notifications deny");  // no final newline
    EXPECT_EQ(read, (app::PermissionTable{{{"https://a.example", PermissionKind::Notifications}, true},
                                          {{"https://b.example", PermissionKind::Notifications}, false}}));
}

TEST(PermissionsTest, AnswersSurviveARestartAndReplaceTheFileWhole) {
    const test_support::TempDir temp("permissions-test");
    const std::filesystem::path& directory = temp.path();
    {
        app::PermissionStore store(directory);
        EXPECT_EQ(store.decision("https://a.example", PermissionKind::Geolocation), std::nullopt);
        ASSERT_TRUE(store.remember("https://a.example", PermissionKind::Geolocation, false));
        ASSERT_TRUE(store.remember("https://a.example", PermissionKind::Notifications, true));
        ASSERT_TRUE(store.remember("https://a.example", PermissionKind::Geolocation, true));
        // Kinds that are never remembered are not written.
        ASSERT_TRUE(store.remember("https://a.example", PermissionKind::Other, true));
    }
    app::PermissionStore again(directory);
    EXPECT_EQ(again.decision("https://a.example", PermissionKind::Geolocation), true);
    EXPECT_EQ(again.decision("https://a.example", PermissionKind::Notifications), true);
    EXPECT_EQ(again.decision("https://a.example", PermissionKind::Other), std::nullopt);
    EXPECT_EQ(test_support::read_file(directory / app::permissions_file_name),
              "https://a.example notifications allow\nhttps://a.example geolocation allow\n");
}

TEST(PermissionsTest, ADamagedFileKeepsItsReadableAnswersAndItsOriginalAside) {
    const std::string sound = "https://a.example notifications allow\nhttps://a.example camera deny\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t answers;
    };
    const Case cases[] = {
        {"zero-filled", std::string(4096, '\0'), 0},
        {"cut in half", sound.substr(0, sound.size() / 2), 0},
        {"cut in the second line", sound.substr(0, sound.size() - 6), 1},
        {"random bytes", "\x9d\x13\xf0 \x7a\x01\n\xcc\x00\x52", 0},
        {"a zero-filled tail", sound + std::string(512, '\0'), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::TempDir temp("permissions-test");
        test_support::write_file(temp.path() / app::permissions_file_name, c.bytes);
        app::PermissionStore store(temp.path());
        EXPECT_EQ(store.table().size(), c.answers);
        const auto names = test_support::entries(temp.path());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "permissions");
        EXPECT_TRUE(names[1].starts_with("permissions.damaged-"));
        EXPECT_EQ(test_support::read_file(temp.path() / names[1]), c.bytes);
        EXPECT_EQ(test_support::read_file(temp.path() / names[0]), app::encode_permissions(store.table()));
    }
    // Blank lines are no damage.
    const test_support::TempDir temp("permissions-test");
    test_support::write_file(temp.path() / app::permissions_file_name, sound + "\n  \n");
    app::PermissionStore store(temp.path());
    EXPECT_EQ(test_support::entries(temp.path()), std::vector<std::string>{"permissions"});
}

TEST(PermissionsTest, AFailedWriteStillHoldsTheAnswerForThisRun) {
    app::PermissionStore store(std::filesystem::path("/nonexistent/permissions-test"));
    auto saved = store.remember("https://a.example", PermissionKind::Camera, true);
    EXPECT_FALSE(saved);
    EXPECT_EQ(store.decision("https://a.example", PermissionKind::Camera), true);
}

TEST(PermissionsTest, ADismissedQuestionHoldsForItsOriginAndKindForThisRunOnly) {
    const test_support::TempDir temp("permissions-test");
    {
        app::PermissionStore store(temp.path());
        store.dismiss("https://a.example", PermissionKind::ClipboardRead);
        const std::tuple<const char*, PermissionKind, bool> cases[] = {
            {"https://a.example", PermissionKind::ClipboardRead, true},
            {"https://a.example", PermissionKind::Camera, false},
            {"https://b.example", PermissionKind::ClipboardRead, false},
            {"http://a.example", PermissionKind::ClipboardRead, false},
        };
        for (const auto& [origin, kind, dismissed] : cases) {
            SCOPED_TRACE(origin);
            EXPECT_EQ(store.dismissed(origin, kind), dismissed);
        }
        // A dismissal is no answer: nothing is written, and a later answer is stored as ever.
        EXPECT_EQ(store.decision("https://a.example", PermissionKind::ClipboardRead), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(temp.path() / app::permissions_file_name));
    }
    app::PermissionStore again(temp.path());
    EXPECT_FALSE(again.dismissed("https://a.example", PermissionKind::ClipboardRead));
}

}  // namespace
