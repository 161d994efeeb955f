#include "app/record_space.h"

#include <array>

#include "util/app_record.h"

using RecordSpace = std::array<std::uint8_t, util::kAppRecordCapacity>;

// Only the marker is known when this is compiled: trellin-record writes the record into the
// file's copy of this section after linking.
extern "C" {
[[gnu::section(".trellin_record"), gnu::used, gnu::retain]] alignas(64) const RecordSpace trellin_record_space = {
    'T', 'r', 'e', 'l', 'l', 'i', 'n', 'A', 'p', 'p', 'R', 'e', 'c', 'o', 'r', 'd'};
}

namespace app {

std::span<const std::uint8_t> own_record_space() {
    const std::uint8_t* space = trellin_record_space.data();
    // The optimiser knows the initialiser (zeros after the marker) and would read that instead
    // of the bytes the file holds; it cannot see through this register.
    __asm__ volatile("" : "+r"(space));
    return {space, util::kAppRecordCapacity};
}

}  // namespace app
