// The engine's cookie file, in the text format it writes (Mozilla's cookies.txt): which lines
// it can read, and what is left of a damaged file.
//
// The engine reads the file up to its first NUL byte and appends each new cookie at its end, so
// a file left with NUL bytes or a cut last line by a crash hides every later cookie from the
// next start. Mending it at start-up, before the engine opens it, keeps the later ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// One cookie line as the engine writes it: "[#HttpOnly_]domain<TAB>TRUE|FALSE<TAB>path<TAB>
// TRUE|FALSE<TAB>expiry<TAB>name<TAB>value[<TAB>SameSite]", without its line break.
bool is_cookie_line(std::string_view line);

struct CookieFileCheck {
    bool damaged = false;  // a NUL byte, a line that does not read, a cut last line
    std::string readable;  // the complete lines that read: cookies, comments, blank lines
    std::size_t cookies_kept = 0;
};

// Keeps every complete line that reads, in its order, each ending in a line break; a file that
// is not damaged comes back byte for byte (a CR before a line break aside).
CookieFileCheck check_cookie_file(std::string_view bytes);

}  // namespace util
