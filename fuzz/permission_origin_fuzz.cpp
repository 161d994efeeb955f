// The decision on a permission request by the origin of the frame that made it: whatever the
// texts, the app's name is lent only to its own origin, and a frame of another origin is asked
// only when it was granted the permission, in its own name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "util/admission.h"

// The input: the first byte's low bit says "delegated"; the rest is the requesting origin, a
// newline, and the app's origin.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool delegated = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto split = rest.find('\n');
    const std::string_view requesting = rest.substr(0, split);
    const std::string_view app_origin = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    const auto verdict = util::permission_verdict(requesting, app_origin, delegated);
    if (verdict == util::PermissionVerdict::Refuse) return 0;
    // Whatever is asked is a real web origin that the question can name as it stands.
    FUZZ_CHECK(!requesting.empty() && requesting.find('\0') == std::string_view::npos);
    FUZZ_CHECK(util::web_origin(requesting) == requesting);
    FUZZ_CHECK(requesting != "null");
    const bool own = !app_origin.empty() && util::uri_origin_text(requesting) == app_origin;
    if (verdict == util::PermissionVerdict::Ask) {
        FUZZ_CHECK(own);
        FUZZ_CHECK(util::permission_verdict(requesting, app_origin, !delegated) == util::PermissionVerdict::Ask);
    } else {
        FUZZ_CHECK(delegated && !own);
    }
    return 0;
}
