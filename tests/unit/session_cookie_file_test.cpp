// The app's own site's cookies without an expiry: which are the site's, the lines they are
// written as, what a damaged file still gives, and the file itself.
#include "util/session_cookie_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;
using namespace test_support;
using util::SameSite;
using util::SessionCookie;

TEST(SessionCookieFileTest, OnlyCookiesOfTheSiteItselfAndTheDomainsItIsInAreTheSites) {
    struct Case {
        const char* domain;
        const char* host;
        bool site;
    };
    const Case cases[] = {
        {"app.example.com", "app.example.com", true},     // host-only
        {".app.example.com", "app.example.com", true},    // the host and its subdomains
        {".example.com", "app.example.com", true},        // a domain the host is in
        {".example.com", "a.b.example.com", true},        // ... however deep
        {"APP.Example.com", "app.example.com", true},     // domains compare without case
        {".EXAMPLE.com", "app.example.com", true},        //
        {"example.com", "app.example.com", false},        // host-only for another host
        {"other.example.com", "app.example.com", false},  // a sibling
        {".other.example.com", "app.example.com", false},
        {"sub.app.example.com", "app.example.com", false},  // a subdomain of the host
        {".sub.app.example.com", "app.example.com", false},
        {".ample.com", "app.example.com", false},  // a suffix that is not a label
        {"pp.example.com", "app.example.com", false},
        {".com", "app.example.com", false},  // a whole top-level domain
        {".localhost", "localhost", true},   // ... unless it is the host itself
        {"localhost", "localhost", true},
        {".localhost", "app.localhost", false},
        {"127.0.0.1", "127.0.0.1", true},
        {".0.0.1", "127.0.0.1", false},  // parts of an address are no domain
        {".0.1", "127.0.0.1", false},
        {"127.0.0.2", "127.0.0.1", false},
        {"localhost", "127.0.0.1", false},
        {"", "app.example.com", false},
        {".", "app.example.com", false},
        {"app.example.com", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " for " + c.host);
        EXPECT_EQ(util::is_site_cookie(c.domain, c.host), c.site);
    }
}

const SessionCookie kSession{.domain = "127.0.0.1",
                             .path = "/",
                             .name = "PHPSESSID",
                             .value = "a3f9c0e1",
                             .secure = false,
                             .http_only = true,
                             .same_site = SameSite::Lax};
const SessionCookie kDomainWide{.domain = ".example.com",
                                .path = "/app",
                                .name = "JSESSIONID",
                                .value = "node0=x;y",
                                .secure = true,
                                .http_only = false,
                                .same_site = SameSite::Strict};
const SessionCookie kNameless{.domain = "example.com",
                              .path = "/",
                              .name = "",
                              .value = "",
                              .secure = true,
                              .http_only = false,
                              .same_site = SameSite::None};

TEST(SessionCookieFileTest, WrittenCookiesReadBackAsTheyWere) {
    const std::vector<SessionCookie> cookies = {kSession, kDomainWide, kNameless};
    const std::string text = util::encode_session_cookies(cookies);
    EXPECT_TRUE(text.starts_with("# Session cookies of the app's own site")) << text;
    EXPECT_NE(text.find("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tPHPSESSID\ta3f9c0e1\tLax\n"), std::string::npos);
    EXPECT_NE(text.find(".example.com\tTRUE\t/app\tTRUE\t0\tJSESSIONID\tnode0=x;y\tStrict\n"), std::string::npos);
    const util::SessionCookiesRead read = util::decode_session_cookies(text);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.cookies, cookies);
    EXPECT_TRUE(util::decode_session_cookies(util::encode_session_cookies({})).cookies.empty());
}

TEST(SessionCookieFileTest, CookiesThatNoLineCanHoldAreLeftOut) {
    auto with = [](auto change) {
        SessionCookie cookie = kSession;
        change(cookie);
        return cookie;
    };
    const SessionCookie unwritable[] = {
        with([](SessionCookie& c) { c.value = "a\tb"; }),
        with([](SessionCookie& c) { c.name = "a\nb"; }),
        with([](SessionCookie& c) { c.value = "a\rb"; }),
        with([](SessionCookie& c) { c.value = "\xff\xfe"; }),
        with([](SessionCookie& c) { c.path = "app"; }),
        with([](SessionCookie& c) { c.domain = ""; }),
        with([](SessionCookie& c) { c.domain = "#example.com"; }),
        with([](SessionCookie& c) { c.domain = "exa mple.com"; }),
    };
    for (const SessionCookie& cookie : unwritable) {
        SCOPED_TRACE(cookie.domain + " " + cookie.path + " " + cookie.name + "=" + cookie.value);
        const std::vector<SessionCookie> cookies = {cookie, kDomainWide};
        const util::SessionCookiesRead read = util::decode_session_cookies(util::encode_session_cookies(cookies));
        EXPECT_FALSE(read.damaged);
        EXPECT_EQ(read.cookies, std::vector<SessionCookie>{kDomainWide});
    }
}

TEST(SessionCookieFileTest, ADamagedFileGivesEveryCompleteLineThatReads) {
    const std::string header = util::encode_session_cookies({});
    const std::string session = "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tPHPSESSID\ta3f9c0e1\tLax\n";
    const std::string domain_wide = ".example.com\tTRUE\t/app\tTRUE\t0\tJSESSIONID\tnode0=x;y\tStrict\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool damaged;
        std::vector<SessionCookie> cookies;
    };
    const Case cases[] = {
        {"sound", header + session + domain_wide, false, {kSession, kDomainWide}},
        {"empty", "", false, {}},
        {"no header", session, false, {kSession}},
        {"without SameSite, as an older line",
         "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tv\n",
         false,
         {{.domain = "127.0.0.1", .path = "/", .name = "sid", .value = "v"}}},
        {"zero-filled tail after a crash", header + session + std::string(300, '\0'), true, {kSession}},
        {"zeros in the middle",
         header + session + std::string(40, '\0') + "\n" + domain_wide,
         true,
         {kSession, kDomainWide}},
        {"cut last line", header + session + domain_wide.substr(0, 25), true, {kSession}},
        {"a line with an expiry is none of this file's",
         header + "127.0.0.1\tFALSE\t/\tFALSE\t1900000000\ta\tb\n" + session,
         true,
         {kSession}},
        {"random bytes", "\x8f\x13\xc7\t\xfe\n\x01\x02garbage\tTRUE\n\xff"s, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const util::SessionCookiesRead read = util::decode_session_cookies(c.bytes);
        EXPECT_EQ(read.damaged, c.damaged);
        EXPECT_EQ(read.cookies, c.cookies);
    }
}

TEST(SessionCookieFileTest, TheFileIsTheOwnersAloneAndReplacedWhole) {
    const TempDir dir("session-cookie-file-test");
    const fs::path file = dir.path() / "session-cookies";
    const mode_t mask = ::umask(0);  // no umask to narrow it: the mode is the writer's own
    const std::string first = util::encode_session_cookies(std::vector<SessionCookie>{kSession});
    const auto written = util::write_session_cookie_file(file, first);
    ::umask(mask);
    ASSERT_TRUE(written) << written.error();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(util::read_session_cookie_file(file), std::vector<SessionCookie>{kSession});

    ASSERT_TRUE(util::write_session_cookie_file(file, util::encode_session_cookies({})));
    EXPECT_TRUE(util::read_session_cookie_file(file).empty());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"session-cookies"});
}

TEST(SessionCookieFileTest, ADamagedFileIsReadAsFarAsItReadsAndKeptAside) {
    const TempDir dir("session-cookie-file-test");
    const fs::path file = dir.path() / "session-cookies";
    const std::string damaged =
        util::encode_session_cookies(std::vector<SessionCookie>{kSession}) + std::string(64, '\0');
    write_file(file, damaged);
    EXPECT_EQ(util::read_session_cookie_file(file), std::vector<SessionCookie>{kSession});
    const std::vector<std::string> left = entries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("session-cookies.damaged-")) << left[0];
    EXPECT_EQ(read_file(dir.path() / left[0]), damaged);

    EXPECT_TRUE(util::read_session_cookie_file(dir.path() / "missing").empty());
}

}  // namespace
