// JSON text helpers shared by readers and writers.
#include "util/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace util::json {

// Turns strings, numbers and byte offsets into text, for JSON output and for the wording of
// reading errors. append_quoted does all the escaping, straight into the caller's buffer; quoted
// and describe_string build on it, and describe_float gets its digits from format_f64. Nothing is
// kept between calls.
void append_quoted(std::string& out, std::string_view text) {
    // A lower bound only: the text plus two quotes. Each escape adds bytes, so the string may
    // still grow.
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the byte 0xE2 would be negative and would pass
        // the `c < 0x20` test below.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            std::array<char, 8> escape{};
            std::snprintf(escape.data(), escape.size(), "\\u%04x", c);
            out += escape.data();
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line in older script parsers.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Passes two of the three bytes; the loop's own step passes the third.
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

std::string quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

std::string format_f64(double value) {
    // Both special cases must leave early: their text has neither `.` nor `e`, so the last step
    // would append ".0" to it.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::array<char, 32> buffer{};
    // Without a precision argument to_chars writes the shortest text that reads back equal, at
    // most 24 characters for a double, so the buffer is large enough.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
    // 1400 comes out as "1400" and becomes "1400.0"; "1e+21" already has its exponent and stays as
    // it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string position_text(std::string_view text, std::size_t offset) {
    // An offset beyond the text counts as its end, which keeps the loop in range.
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;  // a continuation byte belongs to the character before it
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string describe_string(std::string_view value) { return "string " + quoted(value); }
std::string describe_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_float(double value) { return "floating point `" + format_f64(value) + "`"; }
std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

}  // namespace util::json
