// The binary-download arguments, read two ways: the one-pass reader of JSON.stringify's text and
// the general reader must agree on every text the one-pass reader takes, and the decoder as a
// whole must give what the general reader gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/invoke_args.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto general = app::read_binary_download_args(text);
    const auto decoded = app::decode_binary_download_args(text);
    FUZZ_CHECK(decoded.has_value() == general.has_value());
    if (decoded)
        FUZZ_CHECK(*decoded == *general);
    else
        FUZZ_CHECK(decoded.error() == general.error());
    if (const auto fast = app::read_stringified_binary_args(text)) {
        FUZZ_CHECK(general.has_value());
        FUZZ_CHECK(*fast == *general);
    }
    // The other command's decoder on the same text: no crash, an error names the command.
    if (const auto file = app::decode_download_file_args(text); !file)
        FUZZ_CHECK(file.error().find("download_file") != std::string::npos);
    return 0;
}
