// What counts as UTF-8 text, decided in one place for every reader of bytes from outside.
#pragma once

#include <cstddef>
#include <string_view>

namespace util {

// Where the first sequence that is not valid UTF-8 starts (a cut sequence at the end included),
// or text.size() when the whole text is valid. Strict: no overlong forms, no surrogates, nothing
// past U+10FFFF. NUL is a character like any other; a caller that cannot hold one checks for it.
std::size_t first_invalid_utf8(std::string_view text);

inline bool is_utf8(std::string_view text) { return first_invalid_utf8(text) == text.size(); }

}  // namespace util
