// Reading the cookie file line by line, strictly, as the engine writes it.
#include "util/cookie_file.h"

#include <algorithm>
#include <array>

#include "util/utf8.h"

namespace util {
namespace {

// Such a line starts with "#" like a comment but holds a cookie, so it has to be tested for before
// comments are.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

bool has_control_character(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters, which would refuse all non-ASCII text.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

bool is_flag(std::string_view field) { return field == "TRUE" || field == "FALSE"; }

bool is_number(std::string_view field) {
    // Twenty digits hold the largest unsigned 64-bit number. The digits are not converted, so
    // nothing can overflow; a minus sign is refused.
    return !field.empty() && field.size() <= 20 &&
           std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_same_site(std::string_view field) { return field == "None" || field == "Lax" || field == "Strict"; }

}  // namespace

bool is_cookie_line(std::string_view line) {
    if (line.starts_with(kHttpOnlyPrefix)) line.remove_prefix(kHttpOnlyPrefix.size());
    if (has_control_character(line) || !is_utf8(line)) return false;
    std::array<std::string_view, 9> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        // A tenth field is refused before it could be stored past the array; a ninth is stored and
        // refused by the count below.
        if (count == fields.size()) return false;
        const std::size_t tab = line.find('\t', start);
        fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count != 7 && count != 8) return false;
    const std::string_view domain = fields[0], path = fields[2];
    // Name and value are not examined, so either may be empty: a line ending in a tab still counts
    // its empty last field.
    return !domain.empty() && domain.find(' ') == std::string_view::npos && is_flag(fields[1]) &&
           path.starts_with('/') && is_flag(fields[3]) && is_number(fields[4]) &&
           (count == 7 || is_same_site(fields[7]));
}

// For "# x\ncut", the loop keeps "# x\n" and leaves start at 4 of 7 bytes, so the rest marks the
// file damaged and is dropped. Empty input is undamaged.
CookieFileCheck check_cookie_file(std::string_view bytes) {
    CookieFileCheck check;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = bytes.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const bool comment = !line.starts_with(kHttpOnlyPrefix) && (line.empty() || line.starts_with('#'));
        const bool readable = comment ? !has_control_character(line) && is_utf8(line) : is_cookie_line(line);
        if (!readable) {
            // The line is left out whole, and reading goes on so that later cookies survive. A NUL
            // lands here as a control character.
            check.damaged = true;
            continue;
        }
        if (!comment) ++check.cookies_kept;
        check.readable += line;
        check.readable += '\n';
    }
    // What follows the last line break is a line cut short: the engine ends every line it writes.
    if (start < bytes.size()) check.damaged = true;
    return check;
}

}  // namespace util
