// The shortcut parser on any text: an accelerator of known modifiers and one key, or an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "util/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = util::parse_accelerator(text);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().empty());
        return 0;
    }
    std::string_view rest = *parsed;
    for (bool more = true; more;) {
        more = false;
        for (const std::string_view modifier : {"<Control>", "<Shift>", "<Alt>", "<Super>"})
            if (rest.starts_with(modifier)) rest.remove_prefix(modifier.size()), more = true;
    }
    // One key name, no modifier left over and nothing a key grab would read as one.
    FUZZ_CHECK(!rest.empty());
    FUZZ_CHECK(rest.find_first_of("<>+ ") == std::string_view::npos);
    for (const char c : rest)
        FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    return 0;
}
