// JSON text helpers shared by readers and writers: quoting, number text, positions, value descriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace util::json {

// Appends `text` as a JSON string literal, quotes included. Besides what JSON requires, U+2028 and
// U+2029 are escaped so that the result is also safe inside a script.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

// Shortest text that reads back as the same double, always with a fraction or exponent
// ("1400.0", "1.5", "1e+21"), as a float reads in JSON written by us.
std::string format_f64(double value);

// "line L column C" for a byte offset: both 1-based, the column counted in characters.
std::string position_text(std::string_view text, std::size_t offset);

// Short descriptions of an offending value, as reading errors show them:
// string "1400", integer `256`, floating point `1.5`, boolean `true`.
std::string describe_string(std::string_view value);
std::string describe_integer(std::int64_t value);
std::string describe_unsigned(std::uint64_t value);
std::string describe_float(double value);
std::string describe_bool(bool value);

}  // namespace util::json
