// The application document's strict reader and the compact written form of a window.
#include "app/app_document.h"

#include <cmath>

#include "util/json.h"
#include "util/json_reader.h"

namespace app {
namespace {

using util::json::field;
using util::json::read_bool;
using util::json::read_f64;
using util::json::read_string;
using util::json::Reader;
using util::json::Status;
using util::json::TooLong;
using util::json::od::value;

// One value per platform, each read by `Read`.
template <auto Read>
Status read_platform(Reader& reader, value& v, PlatformSpecific<util::json::read_target<Read>>& out) {
    using Platforms = PlatformSpecific<util::json::read_target<Read>>;
    static constexpr std::array fields{
        field<&Platforms::macos, Read>("macos"),
        field<&Platforms::linux, Read>("linux"),
        field<&Platforms::windows, Read>("windows"),
    };
    return util::json::read_record(reader, v, out, "struct PlatformSpecific", fields, TooLong::exact_length);
}

constexpr std::array window_fields{
    field<&WindowConfig::url, read_string>("url"),
    field<&WindowConfig::hide_title_bar, read_bool>("hide_title_bar"),
    field<&WindowConfig::fullscreen, read_bool>("fullscreen"),
    field<&WindowConfig::width, read_f64>("width"),
    field<&WindowConfig::height, read_f64>("height"),
    field<&WindowConfig::resizable, read_bool>("resizable"),
    field<&WindowConfig::url_type, read_string>("url_type"),
    field<&WindowConfig::always_on_top, read_bool>("always_on_top"),
    field<&WindowConfig::disabled_web_shortcuts, read_bool>("disabled_web_shortcuts"),
    field<&WindowConfig::activation_shortcut, read_string>("activation_shortcut"),
};

Status read_window(Reader& reader, value& v, WindowConfig& out) {
    return util::json::read_record(reader, v, out, "struct WindowConfig", window_fields, TooLong::exact_length);
}

constexpr std::array document_fields{
    field<&AppDocument::windows, util::json::read_array<read_window>>("windows"),
    field<&AppDocument::user_agent, read_platform<read_string>>("user_agent"),
    field<&AppDocument::system_tray, read_platform<read_bool>>("system_tray"),
};

}  // namespace

std::expected<AppDocument, std::string> read_app_document(std::string_view text) {
    Reader reader(text);
    AppDocument config;
    const auto read = reader.read_root(
        [&](value& root) {
            return util::json::read_record(reader, root, config, "struct NimbConfig", document_fields,
                                           TooLong::exact_length);
        },
        "struct NimbConfig");
    if (!read)
        return std::unexpected(read.error().reason + " at " + util::json::position_text(text, read.error().offset));
    return config;
}

std::string to_json(const WindowConfig& window) {
    using util::json::append_quoted;
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    // JSON has no infinity or NaN; a size that is not finite is written as null.
    const auto size = [](double value) { return std::isfinite(value) ? util::json::format_f64(value) : "null"; };
    std::string out = "{\"url\":";
    append_quoted(out, window.url);
    out += ",\"hide_title_bar\":";
    out += flag(window.hide_title_bar);
    out += ",\"fullscreen\":";
    out += flag(window.fullscreen);
    out += ",\"width\":" + size(window.width);
    out += ",\"height\":" + size(window.height);
    out += ",\"resizable\":";
    out += flag(window.resizable);
    out += ",\"url_type\":";
    append_quoted(out, window.url_type);
    out += ",\"always_on_top\":";
    out += flag(window.always_on_top);
    out += ",\"disabled_web_shortcuts\":";
    out += flag(window.disabled_web_shortcuts);
    out += ",\"activation_shortcut\":";
    append_quoted(out, window.activation_shortcut);
    out += '}';
    return out;
}

}  // namespace app
