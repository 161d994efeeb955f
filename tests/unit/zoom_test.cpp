// Page zoom: the steps of the zoom keys, the zoom that pages kept themselves, the kept levels.
#include "app/zoom.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace {

using shell::ZoomStep;

TEST(ZoomTest, StepsStopAtTheBoundsAndLevelsOutsideThemStepTowardsThem) {
    struct Case {
        int from;
        ZoomStep step;
        int to;
    };
    // A step adds or takes 10 without rounding to tens, so 105 becomes 115. Each direction is held
    // only by its own bound: In from 250 gives 200, while Out from 250 gives 240, still above the
    // upper bound. Out from 20 rises to 30.
    const Case cases[] = {
        {100, ZoomStep::In, 110},  {190, ZoomStep::In, 200}, {200, ZoomStep::In, 200},    {250, ZoomStep::In, 200},
        {105, ZoomStep::In, 115},  {100, ZoomStep::Out, 90}, {30, ZoomStep::Out, 30},     {35, ZoomStep::Out, 30},
        {250, ZoomStep::Out, 240}, {20, ZoomStep::Out, 30},  {150, ZoomStep::Reset, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " step " << static_cast<int>(c.step));
        EXPECT_EQ(app::zoom_step(c.from, c.step), c.to);
    }
}

TEST(ZoomTest, APagesOwnZoomReadsOnlyAsAWholePercentage) {
    // The accepted range is 1 to 1000, wider than the 30 to 200 of the zoom keys. The percent sign
    // is required, and a leading space is enough to refuse the text.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"130%", 130},           {"30%", 30},
        {"1000%", 1000},         {"100", std::nullopt},
        {"1.5%", std::nullopt},  {"0%", std::nullopt},
        {"1001%", std::nullopt}, {"-10%", std::nullopt},
        {"", std::nullopt},      {" 90%", std::nullopt},
    };
    for (const auto& [text, percent] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(app::stored_page_zoom(text), percent);
    }
}

TEST(ZoomTest, KeptLevelsSurviveAndLinesThatDoNotReadAreSkipped) {
    // Of the five lines two are kept: "broken" has no level, "x" is not a number and " 50" has an
    // empty origin.
    const auto levels =
        app::decode_zoom_levels("http://a.test:80 120\nbroken\nhttps://b.test:443 x\n 50\nhttps://c.test:443 30\n");
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels.at("http://a.test:80"), 120);
    EXPECT_EQ(levels.at("https://c.test:443"), 30);
    EXPECT_EQ(app::decode_zoom_levels(app::encode_zoom_levels(levels)), levels);
}

TEST(ZoomTest, TheStoreKeepsLevelsPerOriginAcrossRunsAndAResetForgetsThem) {
    test_support::TempDir dir;
    {
        // The inner scope ends the first store before the second one reads the same directory, as
        // two runs of the app would.
        app::ZoomLevels levels(dir.path());
        levels.set("http://a.test:80", 130);
        levels.set("http://b.test:80", 80);
        levels.set("http://b.test:80", 100);
    }
    app::ZoomLevels again(dir.path());
    EXPECT_EQ(again.level("http://a.test:80"), 130);
    EXPECT_EQ(again.level("http://b.test:80"), 100);
    // An origin never set also reads as 100, so the level of b.test alone cannot show that its
    // entry is gone; the file's text below does.
    EXPECT_EQ(again.level("http://other.test:80"), 100);
    std::ifstream file(dir.path() / "zoom-levels");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text, "http://a.test:80 130\n");
}

TEST(ZoomTest, APagesOwnZoomIsTakenOverOnlyWhereTheAppKeepsNone) {
    auto levels = std::make_shared<app::ZoomLevels>(std::nullopt);
    const auto handlers = app::make_zoom_handlers(levels, true);
    // The page's 150 becomes the app's own level, which is why the next step starts there and
    // gives 160.
    EXPECT_EQ(handlers.take_over("http://a.test:80", "150%"), 150);
    EXPECT_EQ(handlers.step("http://a.test:80", ZoomStep::In), 160);
    EXPECT_EQ(handlers.take_over("http://a.test:80", "90%"), 160) << "the app's own level wins";
    // Text that does not read as a percentage leaves the origin at the default of 100.
    EXPECT_EQ(handlers.take_over("http://b.test:80", "nonsense"), 100);
    EXPECT_FALSE(app::make_zoom_handlers(levels, false).step) << "zoom keys off with the page shortcuts";
}

}  // namespace
