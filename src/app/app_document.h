// The application document: the records it holds and their strict reader.
#pragma once

#include <cstddef>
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

// An address of the app that the desktop offers beside the app itself (its dock menu).
struct AppShortcut {
    std::string name;
    std::string url;
    bool operator==(const AppShortcut&) const = default;
};

// Links of a scheme that the app opens: the page at `url`, its "%s" the link, escaped.
struct ProtocolHandler {
    std::string protocol;
    std::string url;
    bool operator==(const ProtocolHandler&) const = default;
};

// Files that the app opens: the page at `action`, which gets them through window.launchQueue.
struct FileHandler {
    // A MIME type and the file name extensions that stand for it (".md"), in document order.
    struct Accept {
        std::string type;
        std::vector<std::string> extensions;
        bool operator==(const Accept&) const = default;
    };
    std::string action;
    std::vector<Accept> accept;
    bool operator==(const FileHandler&) const = default;
};

inline constexpr std::size_t kMaxShortcuts = 10;

struct AppDocument {
    std::vector<WindowConfig> windows;
    PlatformSpecific<std::string> user_agent;
    PlatformSpecific<bool> system_tray;
    // Optional: absent in documents made before they existed. Every address is of the origin of
    // the first window's address.
    std::vector<AppShortcut> shortcuts;
    std::vector<ProtocolHandler> protocol_handlers;
    std::vector<FileHandler> file_handlers;
    bool operator==(const AppDocument&) const = default;
};

// Whether browsers let a site handle links of this scheme: one of the safelisted schemes, or
// "web+" and lower-case letters.
bool is_handled_scheme(std::string_view protocol);

// Reads the whole text as one AppDocument. The error names the problem and where it is, as
// "missing field `url` at line 12 column 9".
std::expected<AppDocument, std::string> read_app_document(std::string_view text);

// Compact JSON, keys in field order, sizes always with a fraction ("1400.0").
std::string to_json(const WindowConfig& window);

}  // namespace app
