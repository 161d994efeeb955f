// UTF-8 validation over GLib's validator, which stops at NUL bytes: those are stepped over here.
#include "util/utf8.h"

#include <glib.h>

namespace util {

std::size_t first_invalid_utf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const gchar* end = nullptr;
        if (g_utf8_validate_len(text.data() + at, text.size() - at, &end)) return text.size();
        at = static_cast<std::size_t>(end - text.data());
        if (text[at] != '\0') return at;
        ++at;
    }
    return text.size();
}

}  // namespace util
