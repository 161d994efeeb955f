// The rules for the context menu, sign-in popups and spelling languages.
#include "app/page_policy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using shell::MenuEntry;

bool removes(const shell::ContextMenuChoice& choice, MenuEntry entry) {
    return std::ranges::find(choice.removed, entry) != choice.removed.end();
}

TEST(PagePolicyTest, ContextMenuDropsNewWindowsAndDownloadsAndOffersTheBrowserForSafeLinks) {
    struct Case {
        const char* link;
        bool browser_item;
    };
    const Case cases[] = {
        {"https://example.org/a", true},
        {"http://example.org", true},
        {"mailto:someone@example.org", true},
        {"", false},  // not a link
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://user:secret@example.org/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const auto choice = app::context_menu_choice({.link_uri = c.link}, false);
        EXPECT_EQ(choice.open_link_in_browser, c.browser_item);
        for (MenuEntry entry :
             {MenuEntry::OpenLinkInNewWindow, MenuEntry::DownloadLinkedFile, MenuEntry::OpenImageInNewWindow,
              MenuEntry::DownloadImage, MenuEntry::OpenFrameInNewWindow, MenuEntry::OpenMediaInNewWindow,
              MenuEntry::DownloadMedia, MenuEntry::InspectElement})
            EXPECT_TRUE(removes(choice, entry)) << static_cast<int>(entry);
    }
}

TEST(PagePolicyTest, InspectElementStaysOnlyWhenTheEnvironmentSaysExactlyOne) {
    const std::pair<const char*, bool> cases[] = {{"1", true},  {nullptr, false}, {"", false},
                                                  {"0", false}, {"true", false},  {"1 ", false}};
    for (const auto& [value, inspector] : cases) {
        SCOPED_TRACE(value ? value : "(unset)");
        EXPECT_EQ(app::inspector_requested(value), inspector);
        const auto choice = app::context_menu_choice({}, app::inspector_requested(value));
        EXPECT_EQ(choice.inspector, inspector);
        EXPECT_EQ(removes(choice, MenuEntry::InspectElement), !inspector);
    }
}

TEST(PagePolicyTest, OnlySignInHostsGetPopups) {
    const std::vector<std::string> extra = {"127.0.0.2", "login.example.com"};
    const std::pair<const char*, bool> cases[] = {
        {"https://accounts.google.com/o/oauth2/auth?x=1", true},
        {"https://login.microsoftonline.com/common/oauth2", true},
        {"https://ACCOUNTS.google.com/", true},
        {"http://accounts.google.com/", false},  // the built-in providers only over https
        {"https://accounts.google.com.evil.example/", false},
        {"https://evil.example/?accounts.google.com", false},
        {"https://user@evil.example@accounts.google.com/", false},
        {"http://127.0.0.2:47815/provider", true},  // a build's own hosts, as written
        {"https://login.example.com/", true},
        {"https://sub.login.example.com/", false},
        {"javascript:open('https://accounts.google.com')", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, popup] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(app::is_sign_in_address(uri, extra), popup);
    }
    EXPECT_FALSE(app::is_sign_in_address("http://127.0.0.2:47815/provider", {}));
}

TEST(PagePolicyTest, NewWindowsGoByTheirAddress) {
    using Route = shell::NewWindowRoute;
    const std::string own = "http://127.0.0.1:47815";
    const std::vector<std::string> extra{"127.0.0.2"};
    const std::pair<const char*, Route> cases[] = {
        {"", Route::Undecided},
        {"about:blank", Route::Undecided},
        {"http://127.0.0.1:47815/edit/data.csv", Route::AppWindow},
        {"HTTP://127.0.0.1:47815/files/?download=1", Route::AppWindow},
        {"http://127.0.0.1:47816/", Route::Browser},  // another port is another site
        {"https://127.0.0.1:47815/", Route::Browser},
        {"http://localhost:47815/", Route::Browser},
        {"blob:http://127.0.0.1:47815/0b4f5c6e", Route::File},
        {"data:text/csv,a,b", Route::File},
        {"http://127.0.0.2:47815/provider", Route::SignInPopup},
        {"https://accounts.google.com/o/oauth2", Route::SignInPopup},
        {"https://example.org/", Route::Browser},
        {"mailto:someone@example.org", Route::Browser},
    };
    for (const auto& [uri, route] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(app::new_window_route({.uri = uri, .opener_origin = own, .by_script = false}, own, extra), route);
    }
    // An app that is itself a sign-in host keeps its pages in its own windows.
    EXPECT_EQ(app::new_window_route({.uri = "https://github.com/login", .opener_origin = {}, .by_script = false},
                                    "https://github.com:443", {}),
              Route::AppWindow);
}

TEST(PagePolicyTest, AWindowThatAPageOfTheAppOpensByScriptIsAPopupWhateverSiteItGoesTo) {
    using Route = shell::NewWindowRoute;
    const std::string own = "http://127.0.0.1:47815";
    struct Case {
        const char* uri;
        const char* opener;
        bool by_script;
        Route route;
    };
    const Case cases[] = {
        // A company's own sign-in server, a provider's sign-out page: as in a browser.
        {"https://id.example.com/authorize", "http://127.0.0.1:47815", true, Route::SignInPopup},
        {"http://localhost:47815/", "http://127.0.0.1:47815", true, Route::SignInPopup},
        // A link the user clicks to another site goes to the browser.
        {"https://id.example.com/authorize", "http://127.0.0.1:47815", false, Route::Browser},
        // So does what a page of another site shown in the window opens.
        {"https://id.example.com/authorize", "https://other.example:443", true, Route::Browser},
        {"mailto:someone@example.org", "http://127.0.0.1:47815", true, Route::Browser},
        {"ftp://files.example.org/", "http://127.0.0.1:47815", true, Route::Browser},
        {"http://127.0.0.1:47815/page", "http://127.0.0.1:47815", true, Route::AppWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uri << " from " << c.opener << (c.by_script ? " by script" : ""));
        EXPECT_EQ(app::new_window_route({.uri = c.uri, .opener_origin = c.opener, .by_script = c.by_script}, own, {}),
                  c.route);
    }
}

TEST(PagePolicyTest, SignInPagesAreNamedAsTheirPopupsReachThem) {
    const auto patterns = app::sign_in_page_patterns({"127.0.0.2", "github.com"}, "app.example.org");
    const std::pair<const char*, bool> cases[] = {
        {"https://accounts.google.com/*", true},
        {"http://accounts.google.com/*", false},  // no popup for a built-in provider over http
        {"http://127.0.0.2/*", true},             // a build's own hosts on either scheme
        {"https://127.0.0.2/*", true},
    };
    for (const auto& [pattern, listed] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(std::ranges::count(patterns, pattern), listed ? 1 : 0);
    }
    // A host that is both built in and added is listed once per scheme.
    EXPECT_EQ(std::ranges::count(patterns, "https://github.com/*"), 1);
    EXPECT_EQ(std::ranges::count(patterns, "http://github.com/*"), 1);
}

TEST(PagePolicyTest, TheAppsOwnHostIsNoSignInPageEvenWhenListed) {
    for (const char* own : {"x.com", "127.0.0.2"}) {
        SCOPED_TRACE(own);
        const auto patterns = app::sign_in_page_patterns({"127.0.0.2"}, own);
        EXPECT_EQ(std::ranges::count_if(patterns,
                                        [&](const std::string& pattern) {
                                            return pattern.find(std::string("://") + own + "/") != std::string::npos;
                                        }),
                  0);
        EXPECT_FALSE(patterns.empty());
    }
}

TEST(PagePolicyTest, SpellingLanguagesComeFromTheLocaleNames) {
    EXPECT_EQ(app::spelling_languages({"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}),
              (std::vector<std::string>{"en_US", "en"}));
    EXPECT_EQ(app::spelling_languages({"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"}),
              (std::vector<std::string>{"de_DE", "de"}));
    EXPECT_EQ(app::spelling_languages({"C.UTF-8", "C"}), std::vector<std::string>{});
    EXPECT_EQ(app::spelling_languages({"POSIX"}), std::vector<std::string>{});
}

}  // namespace
