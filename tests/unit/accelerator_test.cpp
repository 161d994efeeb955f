// The activation shortcut's text, as users write it, in the form key grabs take.
#include "util/accelerator.h"

#include <gtest/gtest.h>

namespace util {
namespace {

// Several spellings meet in one form: Ctrl, control and CmdOrCtrl become <Control>, Super and Meta
// become <Super>. A repeated modifier appears once, a letter comes out in lower case, and F5 needs
// no modifier.
TEST(AcceleratorTest, AcceptsModifiersAndKeysInAnyCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Shift+K", "<Control><Shift>k"},
        {"control+alt+Delete", "<Control><Alt>Delete"},
        {"CmdOrCtrl+Space", "<Control>space"},
        {"Super+1", "<Super>1"},
        {"Meta+F12", "<Super>F12"},
        {"Alt+F24", "<Alt>F24"},
        {"Ctrl+Ctrl+A", "<Control>a"},
        {"F5", "F5"},
        {"Shift+ArrowUp", "<Shift>Up"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto parsed = parse_accelerator(text);
        // ASSERT leaves the test at the first bad row, because reading the value below needs a
        // successful parse.
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, expected);
    }
}

// portal_trigger is fed the parsed form, not the user's text, so each row passes through both
// functions: "Meta+F12" becomes "<Super>F12" and then "LOGO+F12".
TEST(AcceleratorTest, PortalTriggerNamesTheSameKeysInThePortalsSyntax) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Shift+K", "CTRL+SHIFT+k"},
        {"Super+Alt+PageDown", "LOGO+ALT+Page_Down"},
        {"Alt+Backquote", "ALT+grave"},
        {"Meta+F12", "LOGO+F12"},
        {"F5", "F5"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(portal_trigger(*parsed), expected);
    }
}

// Each message names the faulty part and the whole shortcut. F0 and F25 lie just outside the
// function keys, and "K+Ctrl" shows that whatever stands before the last plus is taken as a
// modifier.
TEST(AcceleratorTest, RejectsWhatCannotBeGrabbed) {
    const std::pair<const char*, const char*> cases[] = {
        {"Hyper+K", "unknown modifier \"Hyper\" in shortcut \"Hyper+K\""},
        {"Ctrl+", "unknown key \"\" in shortcut \"Ctrl+\""},
        {"Ctrl+F25", "unknown key \"F25\" in shortcut \"Ctrl+F25\""},
        {"Ctrl+F0", "unknown key \"F0\" in shortcut \"Ctrl+F0\""},
        {"Ctrl+Banana", "unknown key \"Banana\" in shortcut \"Ctrl+Banana\""},
        {"K+Ctrl", "unknown modifier \"K\" in shortcut \"K+Ctrl\""},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), message);
    }
}

}  // namespace
}  // namespace util
