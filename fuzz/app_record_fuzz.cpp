// The app record decoder and the ELF section search on any bytes: a record, or a reason.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "check.h"
#include "util/app_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto section = util::find_elf_section(bytes, util::kAppRecordSection))
        FUZZ_CHECK(section->offset <= size && section->size <= size - section->offset);

    const auto record = util::decode_app_record(bytes);
    if (!record) {
        FUZZ_CHECK(!record.error().empty());
        return 0;
    }
    // What decodes encodes again to the very bytes it came from.
    const auto encoded = util::encode_app_record(*record);
    FUZZ_CHECK(encoded.has_value());
    FUZZ_CHECK(encoded->size() <= size && std::memcmp(encoded->data(), data, encoded->size()) == 0);
    return 0;
}
