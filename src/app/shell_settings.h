// The shell settings document, of which start-up reads the product name and the page settings.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_requests.h"

namespace app {

// The optional `pages` member: `sign_in_hosts`, more hosts whose window.open gets a popup that
// keeps its opener (exact host names), and `mock_capture_devices`, which test builds set to
// give the engine a fake camera and microphone, and `test_certificate` ({"host", "pem"}), which
// test builds set to reach their local https server, and `download_stall_seconds`, with which
// test builds make a stalled URL download fail sooner than the 60 s it waits otherwise.
struct PageSettings {
    std::vector<std::string> sign_in_hosts;
    bool mock_capture_devices = false;
    std::optional<shell::TestCertificate> test_certificate;
    std::optional<std::chrono::seconds> download_stall_limit;
};

// What start-up takes from the shell settings document. `product_name` is `product.name`, or
// nullopt when the document names no product (no `product`, no `name`, null, or an empty name,
// which could not name a directory). Every member is optional, and null counts as absent.
struct ShellSettingsDocument {
    std::optional<std::string> product_name;
    PageSettings pages;
};

// Reads the document in one pass. The error is the reader's description of why it cannot be
// read, with where: "invalid type: integer `5`, expected a string at line 1 column 22".
std::expected<ShellSettingsDocument, std::string> read_shell_settings(std::string_view document);

}  // namespace app
