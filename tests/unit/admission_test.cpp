// Who may use the bridge, and which addresses may leave the app.
#include "util/admission.h"

#include <gtest/gtest.h>

namespace util {
namespace {

const RemoteAccessRule kRule{.host = "example.com", .window_labels = {"nimb"}, .script_api = true};

TEST(AdmissionTest, OnlyTheOwnHostInTheMainWindowWithTheTokenIsAdmitted) {
    struct Case {
        const char* label;
        const char* committed_host;
        bool token;
        bool admitted;
    };
    const Case cases[] = {
        {"nimb", "example.com", true, true},
        {"nimb", "example.com", false, false},     // a frame or a page without the token
        {"nimb", "www.example.com", true, false},  // a sub-domain is another host
        {"nimb", "example.com.evil.org", true, false},
        {"nimb", "evil.org", true, false},
        {"nimb", "", true, false},              // about:blank, data: and other hostless pages
        {"other", "example.com", true, false},  // another window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.committed_host);
        EXPECT_EQ(admit(kRule, {c.label, c.committed_host, c.token}).has_value(), c.admitted);
    }
}

TEST(AdmissionTest, UriHostIgnoresPortUserAndCase) {
    EXPECT_EQ(uri_host("https://Example.COM:8443/path?q#f"), "example.com");
    EXPECT_EQ(uri_host("http://user:pw@example.com/"), "example.com");
    EXPECT_EQ(uri_host("about:blank"), "");
    EXPECT_EQ(uri_host("not a uri"), "");
}

TEST(AdmissionTest, UriOriginKeepsOnlyAPortThatIsNotTheDefault) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Example.COM:8443/path?q#f", "https://example.com:8443"},
        {"https://example.com:443/", "https://example.com"},
        {"http://example.com:80/a", "http://example.com"},
        {"HTTP://127.0.0.1:47815/start", "http://127.0.0.1:47815"},
        {"http://user:pw@example.com/", "http://example.com"},
        {"file:///etc/passwd", ""},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"not a uri", ""},
    };
    for (const auto& [uri, origin] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(uri_origin(uri), origin);
    }
}

TEST(AdmissionTest, OnlyWebAndMailAddressesOpenExternally) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/a?b#c", true},
        {"http://example.org", true},
        {"mailto:someone@example.org", true},
        {"https://user:secret@example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ssh://example.org", false},
        {"https:///no-host", false},
        {"relative/path", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(may_open_externally(url), allowed);
    }
}

}  // namespace
}  // namespace util
