// Who may use the bridge, and which addresses may leave the app.
#include "util/admission.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

const RemoteAccessRule kRule{.origin = "https://example.com:443", .window_labels = {"nimb"}, .script_api = true};

TEST(AdmissionTest, OnlyTheOwnOriginInTheMainWindowWithTheTokenIsAdmitted) {
    struct Case {
        const char* label;
        const char* committed_uri;
        bool token;
        bool admitted;
    };
    const Case cases[] = {
        {"nimb", "https://example.com/app", true, true},
        {"nimb", "https://EXAMPLE.com:443/", true, true},    // the default port, written out
        {"nimb", "https://example.com/app", false, false},   // a frame or a page without the token
        {"nimb", "http://example.com/app", true, false},     // another scheme
        {"nimb", "https://example.com:8443/", true, false},  // another port of the same host
        {"nimb", "https://www.example.com/", true, false},   // a sub-domain is another host
        {"nimb", "https://example.com.evil.org/", true, false},
        {"nimb", "https://evil.org/", true, false},
        {"nimb", "about:blank", true, false},                    // hostless pages
        {"nimb", "blob:https://example.com/4f1c", true, false},  // built by the page, not served
        {"nimb", "data:text/html,x", true, false},
        {"other", "https://example.com/", true, false},  // another window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.committed_uri);
        const std::string origin = uri_origin_text(c.committed_uri);
        EXPECT_EQ(admit(kRule, {c.label, origin, "https://example.com", c.token}).has_value(), c.admitted);
    }
}

TEST(AdmissionTest, OnlyADocumentOfTheOwnOriginIsAdmittedWhateverItsAddress) {
    // The main window has committed a page of the app's address and the message carries the
    // token; what differs is the origin the engine gave the calling document.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com", true},
        {"null", false},  // sandboxed by its Content-Security-Policy, or a popup of a sandboxed frame
        {"", false},
        {"https://example.com:443", false},  // self.origin never writes the default port
        {"https://example.com/", false},
        {"https://example.com:8443", false},
        {"http://example.com", false},
        {"https://www.example.com", false},
        {"https://evil.org", false},
        {"blob:https://example.com/4f1c", false},
    };
    for (const auto& [document_origin, admitted] : cases) {
        SCOPED_TRACE(document_origin);
        const auto verdict = admit(kRule, {"nimb", "https://example.com:443", document_origin, true});
        EXPECT_EQ(verdict.has_value(), admitted);
        if (!admitted) {
            EXPECT_EQ(verdict.error(), "this page may not use the native bridge");
        }
    }
    EXPECT_EQ(admit(kRule, {"nimb", "https://example.com:443", std::string_view("https://example.com\0x", 21), true})
                  .has_value(),
              false);
}

TEST(AdmissionTest, APermissionIsAskedByTheOriginOfTheFrameThatAsks) {
    struct Case {
        const char* requesting;
        bool delegated;
        PermissionVerdict verdict;
    };
    const Case cases[] = {
        {"https://example.com", false, PermissionVerdict::Ask},
        {"https://example.com", true, PermissionVerdict::Ask},
        {"https://widget.example.net", false, PermissionVerdict::Refuse},  // an embedded frame of another site
        {"https://widget.example.net", true, PermissionVerdict::AskInOwnName},
        {"https://www.example.com", false, PermissionVerdict::Refuse},
        {"https://example.com:8443", false, PermissionVerdict::Refuse},
        {"http://example.com", false, PermissionVerdict::Refuse},
        {"null", false, PermissionVerdict::Refuse},  // a sandboxed frame
        {"null", true, PermissionVerdict::Refuse},
        {"", false, PermissionVerdict::Refuse},  // the frame is not known
        {"", true, PermissionVerdict::Refuse},
        {"https://example.com/path", false, PermissionVerdict::Refuse},  // not an origin
        {"https://example.com:443", false, PermissionVerdict::Refuse},
        {"file:///etc", true, PermissionVerdict::Refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requesting) + (c.delegated ? " delegated" : ""));
        EXPECT_EQ(permission_verdict(c.requesting, "https://example.com:443", c.delegated), c.verdict);
    }
    EXPECT_EQ(permission_verdict("https://example.com", "", false), PermissionVerdict::Refuse);
}

TEST(AdmissionTest, OriginWritesOutTheDefaultPortAndLowersTheCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Example.COM/path?q#f", "https://example.com:443"},
        {"HTTP://example.com", "http://example.com:80"},
        {"http://localhost:3000/", "http://localhost:3000"},
        {"http://user:pw@127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://[::1]:9000/", "http://[::1]:9000"},
        {"https://example.com:443/", "https://example.com:443"},
        {"ftp://example.com/", ""},
        {"file:///etc/passwd", ""},
        {"about:blank", ""},
        {"not a uri", ""},
    };
    for (const auto& [uri, origin] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(uri_origin_text(uri), origin);
    }
}

TEST(AdmissionTest, UriHostIgnoresPortUserAndCase) {
    EXPECT_EQ(uri_host("https://Example.COM:8443/path?q#f"), "example.com");
    EXPECT_EQ(uri_host("http://user:pw@example.com/"), "example.com");
    EXPECT_EQ(uri_host("about:blank"), "");
    EXPECT_EQ(uri_host("not a uri"), "");
}

TEST(AdmissionTest, WebOriginKeepsOnlyAPortThatIsNotTheDefault) {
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
        EXPECT_EQ(web_origin(uri), origin);
    }
}

TEST(AdmissionTest, OnlyWebAndMailAddressesOpenExternally) {
    const std::pair<std::string, bool> cases[] = {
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
        // The launcher would be handed only the part before the NUL.
        {std::string("https://example.org\0@x", 23), false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(may_open_externally(url), allowed);
    }
}

}  // namespace
}  // namespace util
