// The argument records of the two commands and their strict decoder.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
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
    bool operator==(const BinaryDownloadParams&) const = default;
};

// Decode the call's argument object (the JSON text of {"params": ...}). The error is the whole
// rejection text, e.g. "invalid args `params` for command `download_file`: missing field `url`".
std::expected<DownloadFileParams, std::string> decode_download_file_args(std::string_view args_json);
std::expected<BinaryDownloadParams, std::string> decode_binary_download_args(std::string_view args_json);

// The two ways decode_binary_download_args reads, apart, so that they can be held to giving one
// answer: the one-pass reader of the exact text JSON.stringify writes (nothing for any other
// text), and the general reader that takes every JSON text and writes the error texts.
std::optional<BinaryDownloadParams> read_stringified_binary_args(std::string_view args_json);
std::expected<BinaryDownloadParams, std::string> read_binary_download_args(std::string_view args_json);

}  // namespace app
