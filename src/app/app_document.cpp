// The application document's strict reader and the compact written form of a window.
#include "app/app_document.h"

#include <algorithm>
#include <cmath>

#include "util/admission.h"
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
    // The member pointers depend on Read, so each instantiation has its own table: read_string
    // fills three strings, read_bool three flags.
    static constexpr std::array fields{
        field<&Platforms::macos, Read>("macos"),
        field<&Platforms::linux, Read>("linux"),
        field<&Platforms::windows, Read>("windows"),
    };
    return util::json::read_record(reader, v, out, "struct PlatformSpecific", fields, TooLong::exact_length);
}

// Each entry ties a JSON key to the member it fills and the reader for its type. to_json writes
// these same keys in this same order by hand, so a field added, renamed or dropped here has to
// change there too.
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

// The fields a document must have. An optional field does not belong in this table, since
// documents written without it would stop loading; it goes through Additions instead.
constexpr std::array document_fields{
    field<&AppDocument::windows, util::json::read_array<read_window>>("windows"),
    field<&AppDocument::user_agent, read_platform<read_string>>("user_agent"),
    field<&AppDocument::system_tray, read_platform<read_bool>>("system_tray"),
};

// The optional fields, read in a second pass over the same text: the record reader above wants
// every field it knows, and skips these unseen.
struct Additions {
    // Holding place for the second pass: read_app_document moves these vectors into the
    // AppDocument, and a key the document leaves out yields an empty one.
    std::vector<AppShortcut> shortcuts;
    std::vector<ProtocolHandler> protocol_handlers;
    std::vector<FileHandler> file_handlers;
};

constexpr std::array shortcut_fields{
    field<&AppShortcut::name, read_string>("name"),
    field<&AppShortcut::url, read_string>("url"),
};

Status read_shortcut(Reader& reader, value& v, AppShortcut& out) {
    return util::json::read_record(reader, v, out, "struct AppShortcut", shortcut_fields, TooLong::exact_length);
}

constexpr std::array protocol_handler_fields{
    field<&ProtocolHandler::protocol, read_string>("protocol"),
    field<&ProtocolHandler::url, read_string>("url"),
};

Status read_protocol_handler(Reader& reader, value& v, ProtocolHandler& out) {
    return util::json::read_record(reader, v, out, "struct ProtocolHandler", protocol_handler_fields,
                                   TooLong::exact_length);
}

// {"text/markdown": [".md", ".markdown"], ...}: a map, so its keys are the data.
Status read_accept(Reader& reader, value& v, std::vector<FileHandler::Accept>& out) {
    util::json::od::object object;
    if (v.get_object().get(object) != simdjson::SUCCESS) return std::unexpected(reader.invalid_type(v, "a map"));
    // Starts from an empty list, so the duplicate test below compares against keys of this map
    // alone.
    out.clear();
    return reader.for_each_field(
        object, [&](std::string_view key, std::size_t key_offset, value& extensions) -> Status {
            // A repeated type is refused rather than merged or overwritten. The error carries the
            // offset of the second key, so the reported position points at the repetition and not
            // at the first use.
            if (std::ranges::any_of(out, [&](const auto& accept) { return accept.type == key; }))
                return std::unexpected(util::json::ReadError{"duplicate field `" + std::string(key) + "`", key_offset});
            // The key is a view, so it is copied into a string that the handler owns after reading
            // ends.
            FileHandler::Accept accept{.type = std::string(key), .extensions = {}};
            if (auto read = util::json::read_array<read_string>(reader, extensions, accept.extensions); !read)
                return read;
            out.push_back(std::move(accept));
            return {};
        });
}

constexpr std::array file_handler_fields{
    field<&FileHandler::action, read_string>("action"),
    field<&FileHandler::accept, read_accept>("accept"),
};

Status read_file_handler(Reader& reader, value& v, FileHandler& out) {
    return util::json::read_record(reader, v, out, "struct FileHandler", file_handler_fields, TooLong::exact_length);
}

constexpr std::array addition_fields{
    field<&Additions::shortcuts, util::json::read_array<read_shortcut>>("shortcuts"),
    field<&Additions::protocol_handlers, util::json::read_array<read_protocol_handler>>("protocol_handlers"),
    field<&Additions::file_handlers, util::json::read_array<read_file_handler>>("file_handlers"),
};

// Matched whole and case-sensitively by is_handled_scheme, so entries must be lower case: mailto
// is accepted, MAILTO is not. http and https are absent, which keeps a handler from claiming
// ordinary web links. The lookup is linear, so the order carries no meaning.
constexpr std::string_view kSafelistedSchemes[] = {
    "bitcoin", "ftp",         "ftps", "geo", "im",  "irc",   "ircs", "magnet", "mailto", "matrix", "mms",  "news",
    "nntp",    "openpgp4fpr", "sftp", "sip", "sms", "smsto", "ssh",  "tel",    "urn",    "webcal", "wtai", "xmpp",
};

// Every address the document adds is an http(s) address of the app's own origin, so that no
// shortcut, link or file can make the app show another site as its own.
std::expected<void, std::string> check_own_address(std::string_view what, const std::string& url,
                                                   const std::string& origin) {
    // Origins are compared as whole texts, not as a prefix of the URL, so a host that merely
    // begins with the app's own does not pass. An address for which uri_origin gives nothing is
    // refused as well.
    const auto own = util::uri_origin(url);
    if (!own || own->text() != origin)
        return std::unexpected(std::string(what) + " `" + url + "` is not an address of the app's origin " + origin);
    return {};
}

std::expected<void, std::string> check_additions(const AppDocument& document) {
    // Must come before the origin is required: a document that adds nothing is accepted even if it
    // has no window, or a first window without a web origin.
    if (document.shortcuts.empty() && document.protocol_handlers.empty() && document.file_handlers.empty()) return {};
    // The first window alone decides the app's origin; later windows are not consulted. The empty
    // test guards front(), which is undefined on an empty vector.
    const auto own = document.windows.empty() ? std::nullopt : util::uri_origin(document.windows.front().url);
    if (!own) return std::unexpected("shortcuts and handlers need a first window with an http(s) address");
    const std::string origin = own->text();
    // Exactly kMaxShortcuts entries still pass; one more refuses the whole document instead of
    // dropping the surplus.
    if (document.shortcuts.size() > kMaxShortcuts)
        return std::unexpected("more than " + std::to_string(kMaxShortcuts) + " shortcuts");
    for (const auto& shortcut : document.shortcuts) {
        if (shortcut.name.empty()) return std::unexpected("a shortcut has no name");
        if (auto checked = check_own_address("the shortcut's address", shortcut.url, origin); !checked) return checked;
    }
    for (const auto& handler : document.protocol_handlers) {
        if (!is_handled_scheme(handler.protocol))
            return std::unexpected("the protocol `" + handler.protocol + "` cannot be handled by a site");
        // The second search starts at first + 2, just past the placeholder found. A url without %s
        // fails the first test, and one ending in %s%s fails the second.
        const auto first = handler.url.find("%s");
        if (first == std::string::npos || handler.url.find("%s", first + 2) != std::string::npos)
            return std::unexpected("the handler of `" + handler.protocol + "` must have exactly one %s in its url");
        // Checked as it is filled in: "%s" alone is no valid escape.
        std::string filled = handler.url;
        // Two characters become one: a url ending in ?u=%s is checked as ?u=x. This happens on a
        // copy, so handler.url keeps the placeholder for the real link to be filled in later.
        filled[first] = 'x';
        filled.erase(first + 1, 1);
        // The label is empty because this call's message is thrown away; the error built here
        // quotes the url as the document wrote it, not the filled-in copy.
        if (!check_own_address("", filled, origin))
            return std::unexpected("the handler's address `" + handler.url +
                                   "` is not an address of the app's origin " + origin);
    }
    for (const auto& handler : document.file_handlers) {
        if (auto checked = check_own_address("the file handler's action", handler.action, origin); !checked)
            return checked;
        if (handler.accept.empty()) return std::unexpected("the file handler `" + handler.action + "` accepts nothing");
        for (const auto& accept : handler.accept) {
            if (accept.type.find('/') == std::string::npos)
                return std::unexpected("`" + accept.type + "` is not a MIME type");
            // The size test comes first, so front() is never called on an empty string. It also
            // refuses a lone dot; md fails for want of a dot, while .md and .tar.gz pass. A type
            // with an empty extension list is accepted.
            for (const auto& extension : accept.extensions)
                if (extension.size() < 2 || extension.front() != '.' || extension.find('/') != std::string::npos)
                    return std::unexpected("`" + extension + "` is not a file name extension (\".md\")");
        }
    }
    return {};
}

}  // namespace

// Two rules that do not overlap: a name starting with web+ is judged by its letters and never
// looked up in the list. web+note passes, web+Note and web+a1 do not. The explicit empty test is
// needed because all_of holds for an empty range, which would let a bare web+ through.
bool is_handled_scheme(std::string_view protocol) {
    if (protocol.starts_with("web+")) {
        const auto name = protocol.substr(4);
        return !name.empty() && std::ranges::all_of(name, [](char c) { return c >= 'a' && c <= 'z'; });
    }
    return std::ranges::find(kSafelistedSchemes, protocol) != std::end(kSafelistedSchemes);
}

// Works in three steps, and the first failure ends it: the required fields, then the optional ones
// if the text is an object, then check_additions on the combined result. The caller gets a
// complete, checked document or an error, never a partly filled one.
std::expected<AppDocument, std::string> read_app_document(std::string_view text) {
    Reader reader(text);
    AppDocument config;
    const auto read = reader.read_root(
        [&](value& root) {
            return util::json::read_record(reader, root, config, "struct NimbConfig", document_fields,
                                           TooLong::exact_length);
        },
        "struct NimbConfig");
    // The reader reports a byte offset into the text; position_text needs that same text to turn
    // it into a place a person can find.
    if (!read)
        return std::unexpected(read.error().reason + " at " + util::json::position_text(text, read.error().offset));
    // A document in array form predates the optional fields.
    const auto first = text.find_first_not_of(" \t\r\n");
    // Skips the four characters JSON counts as whitespace to see what the root is. The first pass
    // has already succeeded, so this peek only selects the form and does not validate anything.
    if (first != std::string_view::npos && text[first] == '{') {
        // A fresh Reader is used because the first pass has already consumed its own; simdjson's
        // on-demand values are walked forward once and not rewound.
        Reader again(text);
        Additions additions;
        const auto added = again.read_root(
            [&](value& root) {
                return util::json::read_object(again, root, additions, "struct NimbConfig", addition_fields,
                                               util::json::Null::absent);
            },
            "struct NimbConfig");
        if (!added)
            return std::unexpected(added.error().reason + " at " +
                                   util::json::position_text(text, added.error().offset));
        // Moved in before the check, because check_additions compares these addresses with the
        // first window's, which the first pass read. If it fails, config is discarded with them.
        config.shortcuts = std::move(additions.shortcuts);
        config.protocol_handlers = std::move(additions.protocol_handlers);
        config.file_handlers = std::move(additions.file_handlers);
        if (auto checked = check_additions(config); !checked) return std::unexpected(checked.error());
    }
    return config;
}

// Writes the keys in the order of window_fields, with no whitespace between them. Text values go
// through append_quoted, since a url or shortcut may hold quotes or backslashes that would break
// the JSON if appended raw.
std::string to_json(const WindowConfig& window) {
    using util::json::append_quoted;
    // Yields a plain C string, so it is appended in a statement of its own: two C strings cannot
    // be joined with +, whereas the result of size can be added to a literal.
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
