// The application document: the records it holds and their strict reader.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// One value per desktop platform; on this platform only `linux` is read.
template <class T>
struct PlatformSpecific {
    T macos{};
    T linux{};
    T windows{};
    bool operator==(const PlatformSpecific&) const = default;
};

struct WindowConfig {
    std::string url;
    bool hide_title_bar = false;
    bool fullscreen = false;
    double width = 0;
    double height = 0;
    bool resizable = false;
    std::string url_type;
    bool always_on_top = false;
    bool disabled_web_shortcuts = false;
    std::string activation_shortcut;
    bool operator==(const WindowConfig&) const = default;
};

struct AppDocument {
    std::vector<WindowConfig> windows;
    PlatformSpecific<std::string> user_agent;
    PlatformSpecific<bool> system_tray;
    bool operator==(const AppDocument&) const = default;
};

// Reads the whole text as one AppDocument. The error names the problem and where it is, as
// "missing field `url` at line 12 column 9".
std::expected<AppDocument, std::string> read_app_document(std::string_view text);

// Compact JSON, keys in field order, sizes always with a fraction ("1400.0").
std::string to_json(const WindowConfig& window);

}  // namespace app
