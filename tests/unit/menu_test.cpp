// The tray's menu and the actions its items take.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the tray asks for.
class FakeTrayActions final : public app::TrayActions {
public:
    std::vector<std::string> calls;

    void show_main_window() override { calls.push_back("show"); }
    void minimize_main_window() override { calls.push_back("minimize"); }
    void close_main_window() override { calls.push_back("close"); }
};

TEST(MenuTest, TrayMenuIsShowHideQuitInOrder) {
    auto tray = app::get_system_tray();
    ASSERT_EQ(tray.menu.size(), 3u);
    EXPECT_EQ(tray.menu[0].id, "show_app");
    EXPECT_EQ(tray.menu[0].title, "Show");
    EXPECT_EQ(tray.menu[1].id, "hide_app");
    EXPECT_EQ(tray.menu[1].title, "Hide");
    EXPECT_EQ(tray.menu[2].id, "quit");
    EXPECT_EQ(tray.menu[2].title, "Quit");
}

TEST(MenuTest, EachEventAsksForExactlyItsAction) {
    using Kind = shell::TrayEvent::Kind;
    struct Case {
        shell::TrayEvent event;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{Kind::MenuItemClick, "show_app"}, {"show"}},
        {{Kind::MenuItemClick, "hide_app"}, {"minimize"}},
        // Quit closes the window as its close button does: the page may answer beforeunload.
        {{Kind::MenuItemClick, "quit"}, {"close"}},
        {{Kind::MenuItemClick, "Quit"}, {}},  // ids are compared case-sensitively
        {{Kind::MenuItemClick, "SHOW_APP"}, {}},
        {{Kind::MenuItemClick, ""}, {}},
        {{Kind::MenuItemClick, "other"}, {}},
        // Clicks on the icon itself do nothing, whatever id they happen to carry.
        {{Kind::LeftClick, "quit"}, {}},
        {{Kind::RightClick, "show_app"}, {}},
        {{Kind::DoubleClick, "hide_app"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.event.kind)) + " id \"" + c.event.item_id + "\"");
        FakeTrayActions actions;
        app::system_tray_handle(actions, c.event);
        EXPECT_EQ(actions.calls, c.calls);
    }
}

}  // namespace
