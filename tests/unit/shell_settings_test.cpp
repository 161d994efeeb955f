// Reading the shell settings document: the product name and the page settings, in one pass.
#include "app/shell_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "test_support.h"

namespace {

// Each test feeds JSON text to app::read_shell_settings and looks at the one result that carries
// either the settings or an error text. The tables run case by case under SCOPED_TRACE, so a
// failure names its document. The result is asserted before its settings or its error are read,
// and a failed assertion ends the whole test, leaving later cases unrun. The shipped template
// comes from the source tree; the other documents are inline.
TEST(ShellSettingsTest, ShippedTemplateReadsOnceFilledIn) {
    const auto path = test_support::source_file("config/shell.json");
    // read_file gives back empty text for a file it cannot open, so this check reports the missing
    // path instead of a confusing parse error.
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // The build fills in the template's @VARIABLES@, all of them inside strings.
    const std::string document =
        std::regex_replace(test_support::read_file(path), std::regex("@TRELLIN_PRODUCT_NAME@"), "Trellin");
    // Any other variable is still unfilled here; being inside a string, it leaves the document
    // valid JSON.
    const auto settings = app::read_shell_settings(document);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->product_name, std::optional<std::string>("Trellin"));
    // A shipped build accepts no certificate that fails the engine's checks.
    EXPECT_FALSE(settings->pages.test_certificate);
}

TEST(ShellSettingsTest, ProductName) {
    struct Case {
        std::string_view document;
        std::optional<std::string> name;
    };
    // Only the name directly under "product" counts, and the last of two equal keys wins. A
    // missing, null or empty name reads as no name, not as an error.
    const Case cases[] = {
        {R"({"bundle": {"name": "no"}, "product": {"version": "1", "name": "Trellin"}})", "Trellin"},
        {R"({"product": {"name": "A", "name": "B"}})", "B"},
        {R"({"product": {"version": "1.0.0"}})", std::nullopt},
        {R"({"product": {"name": null}})", std::nullopt},
        {R"({"product": {"name": ""}})", std::nullopt},
        {R"({"product": null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [document, expected] : cases) {
        SCOPED_TRACE(document);
        const auto settings = app::read_shell_settings(document);
        ASSERT_TRUE(settings) << settings.error();
        EXPECT_EQ(settings->product_name, expected);
    }
}

TEST(ShellSettingsTest, UnreadableDocument) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{\"product\": {\"name\": 5}}", "invalid type: integer `5`, expected a string at line 1 column 22"},
        {"{\"product\": [\"Trellin\"]}", "invalid type: sequence, expected a map at line 1 column 13"},
        {"{\n  \"product\": {\"name\": \"T\"},\n}", "trailing comma at line 3 column 1"},
        {"{\"product\": {\"name\": \"T\"}} {}", "trailing characters at line 1 column 28"},
        {"[]", "invalid type: sequence, expected a map at line 1 column 1"},
        // The pages are read in the same pass: a good product name does not hide them.
        {R"({"product": {"name": "T"}, "pages": {"sign_in_hosts": "x"}})",
         "invalid type: string \"x\", expected a sequence at line 1 column 55"},
        {R"({"pages": {"download_stall_seconds": 0}, "product": {"name": "T"}})",
         "invalid value: expected a whole number of seconds from 1 to 3600 at line 1 column 38"},
    };
    for (const auto& [document, error] : cases) {
        SCOPED_TRACE(document);
        const auto settings = app::read_shell_settings(document);
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error(), error);
    }
}

TEST(ShellSettingsTest, PageSettings) {
    struct Case {
        std::string_view document;
        std::vector<std::string> hosts;
        bool mock;
    };
    // Null counts as absent for "pages" and for a setting inside it. Empty host names are dropped
    // while the order of the rest is kept, and an unknown key such as "other" is passed over
    // whatever it holds.
    const Case cases[] = {
        {R"({"product": {"name": "T"}})", {}, false},
        {R"({"pages": null})", {}, false},
        {R"({"pages": {"sign_in_hosts": ["127.0.0.2", "", "login.example.com"], "other": [1]}})",
         {"127.0.0.2", "login.example.com"},
         false},
        {R"({"pages": {"mock_capture_devices": true, "sign_in_hosts": null}})", {}, true},
    };
    for (const auto& [document, hosts, mock] : cases) {
        SCOPED_TRACE(document);
        const auto settings = app::read_shell_settings(document);
        ASSERT_TRUE(settings) << settings.error();
        EXPECT_EQ(settings->pages.sign_in_hosts, hosts);
        EXPECT_EQ(settings->pages.mock_capture_devices, mock);
    }
    const auto with_certificate = app::read_shell_settings(
        R"({"pages": {"test_certificate": {"pem": "-----BEGIN CERTIFICATE-----\n", "host": "127.0.0.1"}}})");
    ASSERT_TRUE(with_certificate) << with_certificate.error();
    // The certificate is optional inside settings that were read, so it needs its own check before
    // its fields are used.
    ASSERT_TRUE(with_certificate->pages.test_certificate);
    EXPECT_EQ(with_certificate->pages.test_certificate->host, "127.0.0.1");
    // In the raw string above, \n is a JSON escape of two characters; the value read must hold a
    // real line break.
    EXPECT_EQ(with_certificate->pages.test_certificate->pem, "-----BEGIN CERTIFICATE-----\n");
    const auto with_stall_limit = app::read_shell_settings(R"({"pages": {"download_stall_seconds": 2}})");
    ASSERT_TRUE(with_stall_limit) << with_stall_limit.error();
    EXPECT_EQ(with_stall_limit->pages.download_stall_limit, std::chrono::seconds(2));
    // Without the key the limit stays empty rather than zero.
    EXPECT_FALSE(app::read_shell_settings(R"({"pages": {}})")->pages.download_stall_limit);
    // A value of the wrong type fails the whole document instead of falling back to a default, and
    // so does a certificate without its "pem". The stall limit must be a whole number: 0 is below
    // the range, 1.5 is a fraction and "2" is a string.
    for (std::string_view bad :
         {R"({"pages": []})", R"({"pages": {"sign_in_hosts": "x"}})", R"({"pages": {"sign_in_hosts": [1]}})",
          R"({"pages": {"mock_capture_devices": 1}})", R"({"pages": {"test_certificate": {"host": "127.0.0.1"}}})",
          R"({"pages": {"test_certificate": "pem"}})", R"({"pages": {"download_stall_seconds": 0}})",
          R"({"pages": {"download_stall_seconds": 1.5}})", R"({"pages": {"download_stall_seconds": "2"}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(app::read_shell_settings(bad));
    }
}

}  // namespace
