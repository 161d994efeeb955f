// Test builds only: a stalled download fails after 2 s instead of 60, so the test stays short.
#include "app/invoke.h"

namespace {
const bool stall_bound_set = [] {
    app::set_download_stall_limit(std::chrono::seconds(2));
    return true;
}();
}  // namespace
