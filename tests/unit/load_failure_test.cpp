// The app's error page: what it says in which language, that nothing from outside becomes
// markup, and the retry schedule.
#include "shell/load_failure.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using shell::ErrorPageContent;
using shell::ErrorPageKind;
using shell::PageLanguage;

// Checks the finished HTML that shell::error_page builds from an ErrorPageContent, mostly by
// looking for parts that must or must not be in it. The kind and the language choose the wording,
// while the app's name, the reason and the address come from outside and have to arrive escaped.
// The delays of shell::retry_delay, which depend on nothing but the number of failures, are
// checked at the end.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(LoadFailureTest, PageSaysWhatFailedInTheUsersLanguage) {
    struct Case {
        const char* name;
        ErrorPageKind kind;
        PageLanguage language;
        std::vector<std::string_view> expected;
        // Text of the other kind or language, to catch a mix of the two. Both kinds offer the
        // Retry button, but only the unreachable page says that the app tries again by itself.
        std::vector<std::string_view> absent;
    };
    const std::vector<Case> cases{
        {"unreachable, English",
         ErrorPageKind::Unreachable,
         PageLanguage::English,
         {"<html lang=\"en\">", "<title>Notes - Can&#39;t reach the page</title>", "<h1>Can&#39;t reach the page</h1>",
          "The app tries again by itself", ">Retry</button>"},
         {"stopped working"}},
        {"unreachable, Chinese",
         ErrorPageKind::Unreachable,
         PageLanguage::Chinese,
         {"<html lang=\"zh\">", "<title>Notes - 无法打开页面</title>", "应用会自动重试", ">重试</button>"},
         {"reach the page", "Retry"}},
        {"crashed, English",
         ErrorPageKind::Crashed,
         PageLanguage::English,
         {"<title>Notes - The page stopped working</title>", "several times within a minute", ">Retry</button>"},
         {"tries again by itself"}},
        {"crashed, Chinese",
         ErrorPageKind::Crashed,
         PageLanguage::Chinese,
         {"<title>Notes - 页面停止运行</title>", "一分钟内多次意外结束", ">重试</button>"},
         {"应用会自动重试"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = shell::error_page({.kind = c.kind,
                                                    .app_name = "Notes",
                                                    .reason = "Could not connect to notes.test: Connection refused",
                                                    .uri = "https://notes.test/inbox",
                                                    .language = c.language});
        for (std::string_view part : c.expected) EXPECT_TRUE(contains(page, part)) << part << "\n" << page;
        for (std::string_view part : c.absent) EXPECT_FALSE(contains(page, part)) << part << "\n" << page;
        // The engine's words and the address stay as they are, whatever the language.
        EXPECT_TRUE(contains(page, "<p class=\"reason\">Could not connect to notes.test: Connection refused</p>"));
        EXPECT_TRUE(contains(page, "<p class=\"address\">https://notes.test/inbox</p>"));
        EXPECT_TRUE(contains(page, "<p class=\"app\">Notes</p>"));
    }
}

TEST(LoadFailureTest, NothingFromOutsideBecomesMarkup) {
    // Holds what could break out of text or an attribute: both quotes, angle brackets and an
    // ampersand. The &amp; at the end must become &amp;amp;, so that the reader sees the text as
    // it was given and not a decoded form.
    constexpr std::string_view hostile = R"(x"><script>alert(1)</script><img src=y onerror='z'>&amp;)";
    constexpr std::string_view escaped =
        "x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=y onerror=&#39;z&#39;&gt;&amp;amp;";
    struct Case {
        const char* field;
        ErrorPageContent content;
    };
    // One hostile field at a time, so that a failure points at the field that was not escaped. The
    // address is tried for both kinds of page.
    const std::array cases{
        Case{"app name", {.app_name = hostile, .reason = "r", .uri = "https://a.test/"}},
        Case{"reason", {.app_name = "App", .reason = hostile, .uri = "https://a.test/"}},
        Case{"address", {.app_name = "App", .reason = "r", .uri = hostile}},
        Case{"address of a crashed page", {.kind = ErrorPageKind::Crashed, .app_name = "App", .uri = hostile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string page = shell::error_page(c.content);
        EXPECT_TRUE(contains(page, escaped)) << page;
        // Looks for any script element, so these pages may not carry one of their own either.
        EXPECT_FALSE(contains(page, "<script")) << page;
        // The word onerror stays in the page as harmless text; what must be gone is the raw quote
        // after it, now &#39;.
        EXPECT_FALSE(contains(page, "onerror='")) << page;
    }
}

TEST(LoadFailureTest, ANulInATextDoesNotEndThePage) {
    // The length counts 6 + 1 + 5 characters. Without it the view would end at the NUL and the
    // test would check nothing.
    const std::string page = shell::error_page({.reason = std::string_view("before\0after", 12), .uri = "u"});
    EXPECT_EQ(page.find('\0'), std::string::npos);
    // The NUL is replaced by a reference to U+FFFD, and the text behind it is kept.
    EXPECT_TRUE(contains(page, "before&#xFFFD;after"));
    EXPECT_TRUE(contains(page, "</html>"));
}

TEST(LoadFailureTest, IconIsEmbeddedAsADataUriAndLeftOutWhenThereIsNone) {
    // Four bytes make one full Base64 group, iVBO, and one byte left over, Rw==, so the padding is
    // covered as well. They are no complete image: the bytes are embedded without being decoded.
    const std::array<std::uint8_t, 4> png{0x89, 'P', 'N', 'G'};
    EXPECT_TRUE(contains(shell::error_page({.icon_png = png, .uri = "u"}),
                         R"(<img class="icon" alt="" src="data:image/png;base64,iVBORw==">)"));
    EXPECT_FALSE(contains(shell::error_page({.uri = "u"}), "<img"));
}

TEST(LoadFailureTest, PageWithoutAnAppNameIsTitledByWhatHappened) {
    // With no kind given the content counts as unreachable, hence the title. The name's paragraph
    // and the dash in the title go away together with the name.
    const std::string page = shell::error_page({.reason = "r", .uri = "u"});
    EXPECT_TRUE(contains(page, "<title>Can&#39;t reach the page</title>")) << page;
    EXPECT_FALSE(contains(page, "class=\"app\"")) << page;
}

TEST(LoadFailureTest, RetriesWaitTwiceAsLongAfterEachFailureUpToAMinute) {
    struct Case {
        int failures;
        std::chrono::seconds delay;
    };
    // The delay is 2 to the power of the failures, in seconds, so 5 gives 32, and 6 would give 64
    // but is held at 60. Zero and negative counts get the first delay of 2. The huge counts must
    // reach the cap without the doubling overflowing on the way.
    const std::vector<Case> cases{{1, 2s},
                                  {2, 4s},
                                  {3, 8s},
                                  {4, 16s},
                                  {5, 32s},
                                  {6, 60s},
                                  {7, 60s},
                                  {0, 2s},
                                  {1000, 60s},
                                  {-3, 2s},
                                  {std::numeric_limits<int>::max(), 60s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        EXPECT_EQ(shell::retry_delay(c.failures), c.delay);
    }
}

}  // namespace
