// The cookie file as the engine writes it, and what a damaged one is mended to.
#include "util/cookie_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string kHeader =
    "# HTTP Cookie File\n# http://www.netscape.com/newsref/std/cookie_spec.html\n"
    "# This is a generated file!  Do not edit.\n# To delete cookies, use the Cookie Manager.\n\n";
const std::string kAccount = "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t2112798921\taccount\te2e-member-0042\tLax\n";
const std::string kTheme = ".example.com\tTRUE\t/app\tTRUE\t1900000000\ttheme\tdark\n";  // no SameSite field

TEST(CookieFileTest, LinesAsTheEngineWritesThemRead) {
    const std::pair<std::string, bool> cases[] = {
        {kAccount.substr(0, kAccount.size() - 1), true},
        {kTheme.substr(0, kTheme.size() - 1), true},
        {"example.com\tFALSE\t/\tFALSE\t0\t\t\tStrict", true},                 // empty name and value
        {"example.com\tFALSE\t/\tFALSE\t2112798921\taccount\te2e-mem", true},  // a value cut short still reads
        {"example.com\tFALSE\t/\tFALSE\t2112798921\taccount", false},          // six fields
        {"example.com\tFALSE\t/\tFALSE\t2112798921\ta\tb\tLax\textra", false},
        {"example.com\tFALSE\t/\tFALSE\t2112798921\ta\tb\tLaxity", false},
        {"example.com\tMAYBE\t/\tFALSE\t2112798921\ta\tb", false},
        {"example.com\tFALSE\t/\tFALSE\t21127989x1\ta\tb", false},
        {"example.com\tFALSE\tpath\tFALSE\t2112798921\ta\tb", false},
        {"\tFALSE\t/\tFALSE\t2112798921\ta\tb", false},
        {"example.com\tFALSE\t/\tFALSE\t2112798921\ta\tb\x01", false},
        {"example.com\tFALSE\t/\tFALSE\t2112798921\ta\t\xff\xfe", false},
        // A cut line with the next cookie glued on, as the engine's append leaves it.
        {"#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t21127#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t2112798921\ta\tb\tLax",
         false},
    };
    for (const auto& [line, reads] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(util::is_cookie_line(line), reads);
    }
}

TEST(CookieFileTest, DamagedFilesKeepTheirCompleteReadableLines) {
    struct Case {
        const char* what;
        std::string bytes;
        bool damaged;
        std::string readable;
        std::size_t cookies;
    };
    const std::string whole = kHeader + kAccount + kTheme;
    const Case cases[] = {
        {"sound", whole, false, whole, 2},
        {"empty", "", false, "", 0},
        {"CR LF line breaks", "# c\r\n" + kTheme.substr(0, kTheme.size() - 1) + "\r\n", false, "# c\n" + kTheme, 1},
        {"zero-filled", std::string(4096, '\0'), true, "", 0},
        {"zero-filled tail after a crash", whole + std::string(512, '\0'), true, whole, 2},
        {"zeros in the middle, cookies after them", kHeader + kAccount + std::string(100, '\0') + "\n" + kTheme, true,
         kHeader + kAccount + kTheme, 2},
        {"zeros where a line was", kHeader + "#HttpOnly_127.0\0\0\0\0\n"s + kTheme, true, kHeader + kTheme, 1},
        {"cut in the middle of the last line", kHeader + kAccount + kTheme.substr(0, 20), true, kHeader + kAccount, 1},
        {"a cut line with a cookie appended to it", kHeader + kTheme.substr(0, 20) + kAccount, true, kHeader, 0},
        {"random bytes", "\x8f\x13\xc7\t\xfe\n\x01\x02garbage\tTRUE\n\xff"s, true, "", 0},
        {"a binary line among cookies", kAccount + "\x7f\x45\x4c\x46\x02\x01\n" + kTheme, true, kAccount + kTheme, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const util::CookieFileCheck check = util::check_cookie_file(c.bytes);
        EXPECT_EQ(check.damaged, c.damaged);
        EXPECT_EQ(check.readable, c.readable);
        EXPECT_EQ(check.cookies_kept, c.cookies);
        // What a mend writes is itself sound: the next start leaves it alone.
        EXPECT_FALSE(util::check_cookie_file(check.readable).damaged);
    }
}

}  // namespace
