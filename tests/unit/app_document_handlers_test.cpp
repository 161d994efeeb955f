// The document's optional shortcuts and handlers: read when present, and refused when an entry
// would let the app open something that is not its own.
#include <gtest/gtest.h>

#include <string>

#include "app/app_document.h"

namespace {

std::string document(std::string_view additions) {
    return std::string(R"({"windows": [{"url": "https://notes.example.com/app", "url_type": "web",
        "hide_title_bar": false, "fullscreen": false, "width": 800, "height": 600, "resizable": true,
        "always_on_top": false, "activation_shortcut": "", "disabled_web_shortcuts": false}],
        "user_agent": {"macos": "", "linux": "", "windows": ""},
        "system_tray": {"macos": false, "linux": false, "windows": false})") +
           std::string(additions) + "}";
}

TEST(AppDocumentHandlersTest, AbsentFieldsAreNone) {
    const auto config = app::read_app_document(document(""));
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->shortcuts.empty());
    EXPECT_TRUE(config->protocol_handlers.empty());
    EXPECT_TRUE(config->file_handlers.empty());
}

TEST(AppDocumentHandlersTest, ReadsShortcutsAndHandlersInOrder) {
    const auto config = app::read_app_document(document(R"(,
        "shortcuts": [{"name": "New Note", "url": "https://notes.example.com/new"},
                      {"name": "Today", "url": "https://notes.example.com:443/today"}],
        "protocol_handlers": [{"protocol": "web+notes", "url": "https://notes.example.com/open?u=%s"}],
        "file_handlers": [{"action": "https://notes.example.com/open-file",
                           "accept": {"text/markdown": [".md", ".markdown"], "text/x-org": [".org"]}}])"));
    ASSERT_TRUE(config) << config.error();
    const std::vector<app::AppShortcut> shortcuts{{"New Note", "https://notes.example.com/new"},
                                                  {"Today", "https://notes.example.com:443/today"}};
    EXPECT_EQ(config->shortcuts, shortcuts);
    const std::vector<app::ProtocolHandler> protocols{{"web+notes", "https://notes.example.com/open?u=%s"}};
    EXPECT_EQ(config->protocol_handlers, protocols);
    const std::vector<app::FileHandler> files{
        {"https://notes.example.com/open-file", {{"text/markdown", {".md", ".markdown"}}, {"text/x-org", {".org"}}}}};
    EXPECT_EQ(config->file_handlers, files);
}

TEST(AppDocumentHandlersTest, NullIsAbsent) {
    const auto config = app::read_app_document(document(R"(, "shortcuts": null, "file_handlers": null)"));
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->shortcuts.empty());
}

TEST(AppDocumentHandlersTest, RefusesWhatIsNotTheAppsOwn) {
    const std::string eleven = [] {
        std::string list;
        for (int i = 0; i < 11; ++i)
            list += std::string(i ? "," : "") + R"({"name": "s", "url": "https://notes.example.com/)" +
                    std::to_string(i) + "\"}";
        return list;
    }();
    const struct {
        const char* name;
        std::string additions;
        const char* error;
    } cases[] = {
        {"shortcut of another host", R"(, "shortcuts": [{"name": "x", "url": "https://evil.example/new"}])",
         "the shortcut's address `https://evil.example/new` is not an address of the app's origin "
         "https://notes.example.com:443"},
        {"shortcut of another port", R"(, "shortcuts": [{"name": "x", "url": "https://notes.example.com:8443/"}])",
         "is not an address of the app's origin"},
        {"shortcut of another scheme", R"(, "shortcuts": [{"name": "x", "url": "http://notes.example.com/"}])",
         "is not an address of the app's origin"},
        {"shortcut without a name", R"(, "shortcuts": [{"name": "", "url": "https://notes.example.com/"}])",
         "a shortcut has no name"},
        {"eleven shortcuts", ", \"shortcuts\": [" + eleven + "]", "more than 10 shortcuts"},
        {"unsafe scheme",
         R"(, "protocol_handlers": [{"protocol": "javascript", "url": "https://notes.example.com/?%s"}])",
         "the protocol `javascript` cannot be handled by a site"},
        {"web+ with a digit",
         R"(, "protocol_handlers": [{"protocol": "web+n1", "url": "https://notes.example.com/?%s"}])",
         "cannot be handled by a site"},
        {"upper-case scheme",
         R"(, "protocol_handlers": [{"protocol": "MAILTO", "url": "https://notes.example.com/?%s"}])",
         "cannot be handled by a site"},
        {"no %s", R"(, "protocol_handlers": [{"protocol": "mailto", "url": "https://notes.example.com/"}])",
         "must have exactly one %s"},
        {"two %s", R"(, "protocol_handlers": [{"protocol": "mailto", "url": "https://notes.example.com/%s?%s"}])",
         "must have exactly one %s"},
        {"handler elsewhere", R"(, "protocol_handlers": [{"protocol": "mailto", "url": "https://mail.example/?%s"}])",
         "the handler's address `https://mail.example/?%s` is not an address of the app's origin"},
        {"file action elsewhere",
         R"(, "file_handlers": [{"action": "javascript:void0", "accept": {"text/plain": [".txt"]}}])",
         "the file handler's action `javascript:void0` is not an address"},
        {"accepts nothing", R"(, "file_handlers": [{"action": "https://notes.example.com/f", "accept": {}}])",
         "accepts nothing"},
        {"type without a slash",
         R"(, "file_handlers": [{"action": "https://notes.example.com/f", "accept": {"markdown": [".md"]}}])",
         "`markdown` is not a MIME type"},
        {"extension without a dot",
         R"(, "file_handlers": [{"action": "https://notes.example.com/f", "accept": {"text/markdown": ["md"]}}])",
         "`md` is not a file name extension"},
        {"extension with a slash",
         R"(, "file_handlers": [{"action": "https://notes.example.com/f", "accept": {"text/markdown": [".a/b"]}}])",
         "is not a file name extension"},
        {"accept not a map", R"(, "file_handlers": [{"action": "https://notes.example.com/f", "accept": [".md"]}])",
         "invalid type: sequence, expected a map"},
        {"repeated type",
         R"(, "file_handlers": [{"action": "https://notes.example.com/f", "accept": {"text/a": [".a"], "text/a": [".b"]}}])",
         "duplicate field `text/a`"},
        {"shortcut missing its url", R"(, "shortcuts": [{"name": "x"}])", "missing field `url`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = app::read_app_document(document(c.additions));
        ASSERT_FALSE(config);
        EXPECT_NE(config.error().find(c.error), std::string::npos) << config.error();
    }
}

TEST(AppDocumentHandlersTest, HandledSchemes) {
    const struct {
        const char* protocol;
        bool handled;
    } cases[] = {
        {"mailto", true}, {"web+notes", true}, {"xmpp", true}, {"web+", false},    {"web+Notes", false},
        {"http", false},  {"file", false},     {"", false},    {"web+a-b", false}, {"irc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        EXPECT_EQ(app::is_handled_scheme(c.protocol), c.handled);
    }
}

}  // namespace
