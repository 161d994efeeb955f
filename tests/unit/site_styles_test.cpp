// Which site style sheets the main window gets, and what it hands the shell for them.
#include "app/site_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/page_policy.h"
#include "app/window.h"
#include "shell/app.h"

namespace {

// The tests follow the style sheets from the choice by app::site_style_sheets, through the
// resources embedded in the program, to the description of the main window. The choice takes the
// platform as an argument and is tested for both; describe_main_window takes none, so its test
// holds for a build that is not for a Mac. This helper copies the path into a string first because
// a string_view need not end in a NUL, which a C string must.
std::string embedded(std::string_view path) { return shell::resource_text(std::string(path).c_str()); }

TEST(SiteStylesTest, TitleBarSheetOnlyWhereTheTitleBarIsHiddenOnAMac) {
    struct Case {
        bool hide_title_bar;
        bool mac;
        std::vector<std::string_view> sheets;
    };
    // Only both flags together add the second sheet. The vectors are compared in order, so the
    // content sheet has to come first.
    const Case cases[] = {
        {false, false, {app::kContentSheet}},
        {true, false, {app::kContentSheet}},
        {false, true, {app::kContentSheet}},
        {true, true, {app::kContentSheet, app::kTitleBarSheet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hide_title_bar=" << c.hide_title_bar << " mac=" << c.mac);
        EXPECT_EQ(app::site_style_sheets(c.hide_title_bar, c.mac), c.sheets);
    }
}

TEST(SiteStylesTest, EverySheetIsEmbeddedAsWritten) {
    EXPECT_NE(embedded(app::kContentSheet).find(".copyright,"), std::string::npos);
    // The escapes of class names with colons and brackets reach the engine unchanged.
    EXPECT_NE(embedded(app::kContentSheet).find("#__next .w-\\[260px\\].bg-gray-900 nav {"), std::string::npos);
    EXPECT_NE(embedded(app::kTitleBarSheet).find("#nimb-top-dom {"), std::string::npos);
}

TEST(SiteStylesTest, MainWindowGetsTheContentSheetOnLinuxWhateverTheTitleBar) {
    // Stops at once in a Mac build, where the hidden title bar would call for a second sheet and
    // the count below would be wrong.
    ASSERT_FALSE(app::kMacPlatform);
    for (bool hide_title_bar : {false, true}) {
        SCOPED_TRACE(hide_title_bar);
        app::WindowConfig window;
        window.url = "https://app.example.org/";
        window.url_type = "web";
        window.hide_title_bar = hide_title_bar;
        app::AppDocument document;
        document.windows.push_back(window);
        const auto description = app::describe_main_window(document, {"127.0.0.2"});
        ASSERT_EQ(description.style_sheets.size(), 1u);
        const auto& sheet = description.style_sheets.front();
        EXPECT_EQ(sheet.source, embedded(app::kContentSheet));
        // The second argument is the host part of the window's url, so the patterns must be
        // derived from that url together with the sign-in hosts passed in.
        EXPECT_EQ(sheet.blocked_pages, app::sign_in_page_patterns({"127.0.0.2"}, "app.example.org"));
    }
}

}  // namespace
