// The executable's own record space, which trellin-record fills after linking.
#pragma once

#include <cstdint>
#include <span>

namespace app {

// The whole space, read-only data of this executable that lives as long as the process.
std::span<const std::uint8_t> own_record_space();

}  // namespace app
