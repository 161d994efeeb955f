// The window-state codec as a round trip: decode, encode, decode again gives the same table.
// Records are compared by their bytes, since a stored NaN never equals itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/window_state.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto table = app::decode_window_states(bytes);
    if (!table) return 0;
    const std::string encoded = app::encode_window_states(*table);
    const auto again = app::decode_window_states(encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->size() == table->size());
    FUZZ_CHECK(app::encode_window_states(*again) == encoded);
    for (auto a = table->begin(), b = again->begin(); a != table->end(); ++a, ++b) FUZZ_CHECK(a->first == b->first);
    // The encoded table is never longer than what it was read from: nothing is invented.
    FUZZ_CHECK(encoded.size() <= bytes.size());
    return 0;
}
