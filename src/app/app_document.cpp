// The application document's strict reader and the compact written form of a window.
#include "app/app_document.h"

#include <cmath>

#include "util/json.h"
#include "util/json_reader.h"

namespace app {
namespace {

using util::json::Field;
using util::json::Reader;
using util::json::Status;
using util::json::od::value;

// The overloads are chosen by the type of the output. The record and vector readers are declared
// ahead of read_member because its call must find them, although their bodies need the field
// tables that are built from read_member.
Status read_value(Reader& reader, value& v, std::string& out) { return util::json::read_string(reader, v, out); }
Status read_value(Reader& reader, value& v, bool& out) { return util::json::read_bool(reader, v, out); }
Status read_value(Reader& reader, value& v, double& out) { return util::json::read_f64(reader, v, out); }
template <class T>
Status read_value(Reader& reader, value& v, PlatformSpecific<T>& out);
Status read_value(Reader& reader, value& v, WindowConfig& out);
Status read_value(Reader& reader, value& v, std::vector<WindowConfig>& out);
Status read_value(Reader& reader, value& v, AppDocument& out);

// Turns a member pointer into a plain function, so that members of different types fit in one
// table. For &WindowConfig::width the member is a double, so the call lands in the overload that
// uses read_f64.
template <auto Member>
Status read_member(Reader& reader, value& v, util::json::record_of<Member>& record) {
    return read_value(reader, v, record.*Member);
}

// One table per T: strings for user_agent and booleans for system_tray. All three platforms'
// values are read into the record.
template <class T>
constexpr std::array<Field<PlatformSpecific<T>>, 3> platform_fields{{
    {"macos", read_member<&PlatformSpecific<T>::macos>},
    {"linux", read_member<&PlatformSpecific<T>::linux>},
    {"windows", read_member<&PlatformSpecific<T>::windows>},
}};

// Pairs each JSON key with the function that fills its member. A new member needs a row here and a
// larger array size, and its own lines in to_json if it is to be written out too.
constexpr std::array<Field<WindowConfig>, 10> window_fields{{
    {"url", read_member<&WindowConfig::url>},
    {"hide_title_bar", read_member<&WindowConfig::hide_title_bar>},
    {"fullscreen", read_member<&WindowConfig::fullscreen>},
    {"width", read_member<&WindowConfig::width>},
    {"height", read_member<&WindowConfig::height>},
    {"resizable", read_member<&WindowConfig::resizable>},
    {"url_type", read_member<&WindowConfig::url_type>},
    {"always_on_top", read_member<&WindowConfig::always_on_top>},
    {"disabled_web_shortcuts", read_member<&WindowConfig::disabled_web_shortcuts>},
    {"activation_shortcut", read_member<&WindowConfig::activation_shortcut>},
}};

constexpr std::array<Field<AppDocument>, 3> document_fields{{
    {"windows", read_member<&AppDocument::windows>},
    {"user_agent", read_member<&AppDocument::user_agent>},
    {"system_tray", read_member<&AppDocument::system_tray>},
}};

// Records nest through these overloads: the document's table leads here for user_agent and
// system_tray, and this table leads on to the reader for T.
template <class T>
Status read_value(Reader& reader, value& v, PlatformSpecific<T>& out) {
    return util::json::read_record(reader, v, out, "struct PlatformSpecific", platform_fields<T>,
                                   util::json::TooLong::exact_length);
}

Status read_value(Reader& reader, value& v, WindowConfig& out) {
    return util::json::read_record(reader, v, out, "struct WindowConfig", window_fields,
                                   util::json::TooLong::exact_length);
}

Status read_value(Reader& reader, value& v, AppDocument& out) {
    // The label is not the C++ type's name; read_app_document passes the same text to read_root,
    // so the two must change together to stay alike.
    return util::json::read_record(reader, v, out, "struct NimbConfig", document_fields,
                                   util::json::TooLong::exact_length);
}

// Reads the elements in order, each straight into a new default entry at the end of the vector.
// The reference from emplace_back is used only until that element has been read, so later growth
// of the vector does not disturb it.
Status read_value(Reader& reader, value& v, std::vector<WindowConfig>& out) {
    util::json::od::array windows;
    // A value that is not an array ends here with a type error, before the output is touched.
    if (v.get_array().get(windows) != simdjson::SUCCESS) return std::unexpected(reader.invalid_type(v, "a sequence"));
    // Entries already in the output are dropped, so the result holds this array's windows and no
    // others.
    out.clear();
    return reader.for_each_element(windows,
                                   [&](value& element) { return read_value(reader, element, out.emplace_back()); });
}

}  // namespace

// The root value goes to the AppDocument overload, which works down through the tables. The reader
// reports a failure as a reason and an offset, and the offset is turned into a position only here,
// where the whole text is at hand.
std::expected<AppDocument, std::string> read_app_document(std::string_view text) {
    Reader reader(text);
    AppDocument config;
    const auto read =
        reader.read_root([&](value& root) { return read_value(reader, root, config); }, "struct NimbConfig");
    // On failure the partly filled document is dropped and only the error is returned, so a caller
    // never sees half-read windows.
    if (!read)
        return std::unexpected(read.error().reason + " at " + util::json::position_text(text, read.error().offset));
    return config;
}

// Builds the text by hand in the order of window_fields, so a key renamed or moved there must be
// changed here as well. Strings go through append_quoted, which supplies the quotation marks;
// flags and sizes are appended bare.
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
    // A width of 1400 adds ,"width":1400.0 while an infinite one adds ,"width":null.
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
