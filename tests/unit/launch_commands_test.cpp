// The page's way to launched files and to the badge: only files that a launch handed out can be
// read, each arguments object is checked, and the badge gets what the page set.
#include <gtest/gtest.h>

#include "app/invoke.h"
#include "app/launch.h"
#include "download_test_support.h"

namespace {

using namespace download_test;
using namespace test_support;

// Calls the page's commands by name with JSON text through app::dispatch_command and compares the
// outcome. For launched files the order matters: a launch is first added to app::launch_files(),
// launch_params then hands it to the page with an id, and launch_file gives the bytes for that id.
// The badge test stops at the checks on the count, as there is no application behind it.
class LaunchCommandsTest : public DownloadFixture {
protected:
    shell::Reply::Outcome dispatch(std::string name, std::string args_json) {
        PageAnswer answer;
        app::dispatch_command(
            {.command = std::move(name), .payload = std::move(args_json), .pages = pages_, .reply = answer.reply()});
        return answer.outcome();
    }
};

TEST_F(LaunchCommandsTest, ThePageReadsTheLaunchedFilesAndNothingElse) {
    // The explicit length 3 keeps the NUL, which would end a plain literal, so the answer shows
    // whether NUL and non-UTF-8 bytes survive.
    write_file(home_.root() / "a.md", std::string("a\0\xff", 3));
    write_file(home_.root() / "secret", "no");
    app::launch_files().add(
        {"https://notes.example.com/open-file", {{(home_.root() / "a.md").string(), "a.md", "text/markdown"}}});

    const auto launches = dispatch("launch_params", "{}");
    ASSERT_TRUE(launches) << launches.error();
    // The id is read from the answer, not assumed. The marker is 5 characters long, so in
    // "id":7,"name" the cut runs from the 7 up to the comma.
    const auto id_at = launches->find("\"id\":");
    ASSERT_NE(id_at, std::string::npos) << *launches;
    const std::string id = launches->substr(id_at + 5, launches->find(',', id_at) - id_at - 5);
    // The file is read after this second, empty answer: taking a launch does not withdraw its
    // files.
    EXPECT_EQ(dispatch("launch_params", "{}"), shell::Reply::Outcome("[]")) << "each launch is taken once";

    // Base64 of the exact bytes, in a JSON string.
    EXPECT_EQ(dispatch("launch_file", R"({"params":{"id":)" + id + "}}"), shell::Reply::Outcome("\"YQD/\""));
    const struct {
        const char* args;
        const char* error;
    } refused[] = {
        {R"({"params":{"id":999999}})", "no launched file has the id 999999.0"},
        {R"({"params":{"id":0}})", "no launched file has the id 0.0"},
        {R"({"params":{"id":1.5}})", "no launched file has the id 1.5"},
        {R"({"params":{"id":-1}})", "no launched file has the id -1.0"},
        {R"({"params":{"id":"../secret"}})", "invalid args `params` for command `launch_file`: invalid type: string"},
        {R"({"params":{}})", "invalid args `params` for command `launch_file`: missing field `id`"},
        {R"({})", "command launch_file missing required key params"},
    };
    // Numbers get as far as the lookup and come back as decimals, 0 as 0.0, while a string such as
    // a path fails in the decoder.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args);
        const auto outcome = dispatch("launch_file", c.args);
        ASSERT_FALSE(outcome);
        EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
    }
}

TEST_F(LaunchCommandsTest, TheBadgeWantsAWholeCount) {
    // No application runs here: a count that passes the checks finds no badge to set.
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"params":{"count":-1}})", "the badge's count must be a whole number, 0 or more"},
        {R"({"params":{"count":2.5}})", "the badge's count must be a whole number, 0 or more"},
        {R"({"params":{"count":"3"}})", "invalid args `params` for command `set_app_badge`: invalid type: string"},
        {R"({"params":{"count":3}})", "the application is not available"},
        {R"({"params":{"count":null}})", "the application is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto outcome = dispatch("set_app_badge", c.args);
        ASSERT_FALSE(outcome);
        // Every case fails, so the text alone tells a refused count from 3 and null, which pass
        // the check.
        EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
    }
}

}  // namespace
