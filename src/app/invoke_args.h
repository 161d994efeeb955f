// The argument records of the two commands and their strict decoder.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct DownloadFileParams {
    std::string url;
    std::string filename;
};

struct BinaryDownloadParams {
    std::string filename;
    std::vector<std::uint8_t> binary;
};

// Decode the call's argument object (the JSON text of {"params": ...}). The error is the whole
// rejection text, e.g. "invalid args `params` for command `download_file`: missing field `url`".
std::expected<DownloadFileParams, std::string> decode_download_file_args(std::string_view args_json);
std::expected<BinaryDownloadParams, std::string> decode_binary_download_args(std::string_view args_json);

}  // namespace app
