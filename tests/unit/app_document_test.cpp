// The application document reader: reading rules, error texts with their positions, written form.
#include "app/app_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// Line numbers below refer to this text; the window's closing brace is line 14 column 9.
constexpr std::string_view kDocument = R"({
    "windows": [
        {
            "url": "https://example.com",
            "url_type": "web",
            "hide_title_bar": false,
            "fullscreen": false,
            "width": 1400,
            "height": 780,
            "resizable": true,
            "always_on_top": false,
            "activation_shortcut": "",
            "disabled_web_shortcuts": false
        }
    ],
    "user_agent": {
        "macos": "m",
        "linux": "l",
        "windows": "w"
    },
    "system_tray": {
        "macos": false,
        "linux": true,
        "windows": true
    },
    "inject": []
}
)";

using Edits = std::vector<std::pair<std::string_view, std::string_view>>;

// kDocument with each `from` replaced (its first occurrence) by `to`.
std::string edited(const Edits& edits) {
    std::string text(kDocument);
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        if (at == std::string::npos)
            ADD_FAILURE() << "not in the document: " << from;
        else
            text.replace(at, from.size(), to);
    }
    return text;
}

const app::WindowConfig kWindow{
    .url = "https://example.com",
    .hide_title_bar = false,
    .fullscreen = false,
    .width = 1400,
    .height = 780,
    .resizable = true,
    .url_type = "web",
    .always_on_top = false,
    .disabled_web_shortcuts = false,
    .activation_shortcut = "",
};

TEST(ConfigTest, ReadsTheDocument) {
    const auto config = app::read_app_document(kDocument);
    ASSERT_TRUE(config) << config.error();
    const app::AppDocument expected{
        .windows = {kWindow},
        .user_agent = {.macos = "m", .linux = "l", .windows = "w"},
        .system_tray = {.macos = false, .linux = true, .windows = true},
        .shortcuts = {},
        .protocol_handlers = {},
        .file_handlers = {},
    };
    EXPECT_EQ(*config, expected);
}

TEST(ConfigTest, ShippedDocumentHasOneWindow) {
    const auto path = test_support::source_file("config/app.json");
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const auto config = app::read_app_document(test_support::read_file(path));
    ASSERT_TRUE(config) << config.error();
    ASSERT_EQ(config->windows.size(), 1u);
    EXPECT_EQ(config->windows[0].width, 1400.0);
    EXPECT_EQ(config->windows[0].height, 780.0);
    EXPECT_EQ(config->windows[0].url_type, "web");
    EXPECT_TRUE(config->system_tray.linux);
}

TEST(ConfigTest, SizeIsAnyJsonNumber) {
    for (const std::string_view width : {"1400", "1400.0", "1.4e3", "14E2", "140000e-2"}) {
        SCOPED_TRACE(width);
        const auto config = app::read_app_document(edited({{"1400", width}}));
        ASSERT_TRUE(config) << config.error();
        EXPECT_EQ(config->windows[0].width, 1400.0);
    }
    const auto negative = app::read_app_document(edited({{"780", "-0.5"}}));
    ASSERT_TRUE(negative) << negative.error();
    EXPECT_EQ(negative->windows[0].height, -0.5);
}

TEST(ConfigTest, IgnoresUnknownKeysWhateverTheirValue) {
    const auto config = app::read_app_document(edited({
        {"\"url_type\"", R"("zoom": {"a": [1, {"b": null}], "c": 123456789012345678901234567890}, "url_type")"},
        {"\"linux\": true", R"("linux": true, "freebsd": "x")"},
        {"\"inject\": []", R"("inject": [true, -1.5e-3, "\u00e9\n"])"},
    }));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->windows, std::vector{kWindow});
}

TEST(ConfigTest, ReadsEveryWindowAndUsesNone) {
    constexpr std::string_view second =
        R"(}, ["x", true, true, 1, 2, false, "local", true, true, "Ctrl+Q"]
    ],)";
    const auto config = app::read_app_document(edited({{"}\n    ],", second}}));
    ASSERT_TRUE(config) << config.error();
    ASSERT_EQ(config->windows.size(), 2u);
    EXPECT_EQ(config->windows[0], kWindow);
    EXPECT_EQ(config->windows[1].activation_shortcut, "Ctrl+Q");
}

TEST(ConfigTest, WindowInArrayForm) {
    const auto config = app::read_app_document(
        R"({"windows": [["https://example.com", false, false, 1400, 780.0, true, "web", false, false, ""]],
            "user_agent": ["m", "l", "w"], "system_tray": [false, true, true]})");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->windows, std::vector{kWindow});
    EXPECT_EQ(config->user_agent.linux, "l");
}

struct Rejection {
    std::string name;
    std::string text;
    std::string error;
};

class ConfigRejectionTest : public testing::TestWithParam<Rejection> {};

TEST_P(ConfigRejectionTest, NamesTheProblemAndWhereItIs) {
    const auto config = app::read_app_document(GetParam().text);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), GetParam().error);
}

constexpr std::string_view kUrlLine = "            \"url\": \"https://example.com\",\n";
constexpr std::string_view kWidthLine = "            \"width\": 1400,\n";
constexpr std::string_view kTail = R"(, "user_agent": ["m", "l", "w"], "system_tray": [false, true, true]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRejectionTest,
    testing::Values(
        Rejection{"MissingUrl", edited({{kUrlLine, ""}}), "missing field `url` at line 13 column 9"},
        Rejection{"MissingUrlAndWidthNamesUrl", edited({{kWidthLine, ""}, {kUrlLine, ""}}),
                  "missing field `url` at line 12 column 9"},
        Rejection{"MissingMacosOfSystemTray", edited({{"        \"macos\": false,\n", ""}}),
                  "missing field `macos` at line 24 column 5"},
        Rejection{"MissingSystemTray", edited({{"\"system_tray\"", "\"tray\""}}),
                  "missing field `system_tray` at line 27 column 1"},
        Rejection{"WidthAsString", edited({{"1400", "\"1400\""}}),
                  "invalid type: string \"1400\", expected f64 at line 8 column 22"},
        Rejection{"BooleanAsNull", edited({{"\"hide_title_bar\": false", "\"hide_title_bar\": null"}}),
                  "invalid type: null, expected a boolean at line 6 column 31"},
        Rejection{"BooleanAsZero", edited({{"\"hide_title_bar\": false", "\"hide_title_bar\": 0"}}),
                  "invalid type: integer `0`, expected a boolean at line 6 column 31"},
        Rejection{"BooleanAsString", edited({{"\"hide_title_bar\": false", "\"hide_title_bar\": \"false\""}}),
                  "invalid type: string \"false\", expected a boolean at line 6 column 31"},
        Rejection{"StringAsNumber", edited({{"\"web\"", "1"}}),
                  "invalid type: integer `1`, expected a string at line 5 column 25"},
        Rejection{"DuplicateWithEqualValue", edited({{kUrlLine, std::string(kUrlLine) + std::string(kUrlLine)}}),
                  "duplicate field `url` at line 5 column 13"},
        Rejection{"WindowsNotAList", edited({{"\"windows\": [", "\"windows\": {\"a\": ["}, {"    ],", "    ]},"}}),
                  "invalid type: map, expected a sequence at line 2 column 16"},
        Rejection{"WindowNotARecord", edited({{"\"windows\": [", "\"windows\": [true, "}}),
                  "invalid type: boolean `true`, expected struct WindowConfig at line 2 column 17"},
        Rejection{"UserAgentNull", edited({{"\"user_agent\": {", "\"user_agent\": null, \"x\": {"}}),
                  "invalid type: null, expected struct PlatformSpecific at line 16 column 19"},
        Rejection{"SecondWindowInvalid", edited({{"}\n    ],", "}, {\"url\": \"x\"}\n    ],"}}),
                  "missing field `hide_title_bar` at line 14 column 23"},
        Rejection{
            "ArrayFormNineElements",
            std::string(R"({"windows": [["u", false, false, 1, 2, true, "web", false, false]])") + std::string(kTail),
            "invalid length 9, expected struct WindowConfig with 10 elements at line 1 column 65"},
        Rejection{"ArrayFormElevenElements",
                  std::string(R"({"windows": [["u", false, false, 1, 2, true, "web", false, false, "", 0]])") +
                      std::string(kTail),
                  "invalid length 11, expected struct WindowConfig with 10 elements at line 1 column 71"},
        Rejection{"RootNotARecord", "\n  \"x\"",
                  "invalid type: string \"x\", expected struct NimbConfig at line 2 column 3"},
        Rejection{"PlatformArrayTooShort", R"({"windows": [], "user_agent": ["m", "l"]})",
                  "invalid length 2, expected struct PlatformSpecific with 3 elements at line 1 column 40"},
        Rejection{"TrailingText", edited({}) + "x", "trailing characters at line 28 column 1"},
        Rejection{"SecondRoot", edited({{"\n}\n", "\n} {}\n"}}), "trailing characters at line 27 column 3"},
        Rejection{"MissingCommaBetweenFields", edited({{"\"web\",", "\"web\""}}),
                  "expected `,` or `}` at line 6 column 13"},
        Rejection{"MissingColon", edited({{"\"linux\": \"l\"", "\"linux\" \"l\""}}),
                  "expected `:` at line 18 column 17"},
        Rejection{"BrokenValueInSkippedKey", edited({{"\"inject\": []", "\"inject\": [1 2]"}}),
                  "expected `,` or `]` at line 26 column 18"},
        Rejection{"TrailingCommaInSkippedKey", edited({{"\"inject\": []", "\"inject\": [1,]"}}),
                  "trailing comma at line 26 column 18"},
        Rejection{"BadLiteralInSkippedKey", edited({{"\"inject\": []", "\"inject\": nul"}}),
                  "invalid literal at line 26 column 15"},
        Rejection{"BadNumber", edited({{"780", "07"}}), "invalid number at line 9 column 23"},
        Rejection{"BadEscape", edited({{"\"m\"", R"("\q")"}}), "invalid escape in string at line 17 column 18"},
        Rejection{"ControlCharacterInString", edited({{"\"l\"", "\"a\tb\""}}),
                  "control character (\\u0000-\\u001F) found while parsing a string at line 18 column 20"},
        Rejection{"InvalidUtf8", edited({{"\"w\"", "\"w\xff\""}}), "invalid UTF-8 at line 19 column 22"},
        Rejection{"ColumnsCountCharacters",
                  "{\"windows\": [], \"user_agent\": {\"macos\": \"\xc3\xa9\xc3\xa9\", \"linux\": 5}}",
                  "invalid type: integer `5`, expected a string at line 1 column 56"},
        Rejection{"UnclosedString", "{\"windows\": [\"abc", "EOF while parsing a string at line 1 column 18"},
        Rejection{"UnclosedObject", edited({{"\n}\n", "\n"}}), "EOF while parsing an object at line 27 column 1"},
        Rejection{"LiteralCutAtTheEnd", "{\"windows\": [], \"user_agent\": tru", "invalid literal at line 1 column 31"},
        Rejection{"Empty", "", "EOF while parsing a value at line 1 column 1"},
        Rejection{"OnlyWhiteSpace", "\n  ", "EOF while parsing a value at line 2 column 3"}),
    [](const testing::TestParamInfo<Rejection>& info) { return info.param.name; });

TEST(ConfigTest, WritesWindowCompactlyInFieldOrder) {
    EXPECT_EQ(app::to_json(kWindow),
              R"({"url":"https://example.com","hide_title_bar":false,"fullscreen":false,"width":1400.0,)"
              R"("height":780.0,"resizable":true,"url_type":"web","always_on_top":false,)"
              R"("disabled_web_shortcuts":false,"activation_shortcut":""})");
}

TEST(ConfigTest, WrittenFormEscapesStringsAndKeepsFractions) {
    app::WindowConfig window = kWindow;
    window.url = "a\"b\\c\nd\x01\xe2\x80\xa8\xc3\xa9";
    window.width = 1.5;
    window.height = 1e21;
    const std::string json = app::to_json(window);
    EXPECT_NE(json.find(R"("url":"a\"b\\c\nd\u0001\u2028)"
                        "\xc3\xa9\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("width":1.5,"height":1e+21,)"), std::string::npos) << json;
}

TEST(ConfigTest, WrittenFormReadsBack) {
    app::WindowConfig window = kWindow;
    window.activation_shortcut = "Ctrl+\"Shift\"";
    window.width = 0.1;
    const std::string document = R"({"windows": [)" + app::to_json(window) + "]" + std::string(kTail);
    const auto config = app::read_app_document(document);
    ASSERT_TRUE(config) << config.error() << "\n" << document;
    EXPECT_EQ(config->windows[0], window);
}

}  // namespace
