// Decoding the argument object of the two download commands into their records.
#include "app/invoke_args.h"

#include "util/json_reader.h"
#include "util/utf8.h"

namespace app {
namespace {

using util::json::field;
using util::json::read_bytes;
using util::json::read_string;
using util::json::Reader;
using util::json::Status;
using util::json::TooLong;
using util::json::od::value;

Status read_download_file(Reader& reader, value& v, DownloadFileParams& out) {
    static constexpr std::array fields{
        field<&DownloadFileParams::url, read_string>("url"),
        field<&DownloadFileParams::filename, read_string>("filename"),
    };
    return util::json::read_record(reader, v, out, "struct DownloadFileParams", fields, TooLong::fewer_elements);
}

Status read_binary_download(Reader& reader, value& v, BinaryDownloadParams& out) {
    static constexpr std::array fields{
        field<&BinaryDownloadParams::filename, read_string>("filename"),
        field<&BinaryDownloadParams::binary, read_bytes>("binary"),
    };
    return util::json::read_record(reader, v, out, "struct BinaryDownloadParams", fields, TooLong::fewer_elements);
}

// The argument object of a call: only `params` is read, and it may not be null.
template <class Params>
struct CallArgs {
    std::optional<Params> params;
};

bool is_object_text(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && text[first] == '{';
}

template <auto ReadParams>
std::expected<util::json::read_target<ReadParams>, std::string> decode(std::string_view args_json,
                                                                       std::string_view command) {
    using Args = CallArgs<util::json::read_target<ReadParams>>;
    static constexpr std::array fields{field<&Args::params, util::json::read_optional<ReadParams>>("params")};
    const std::string missing_key = "command " + std::string(command) + " missing required key params";
    if (!is_object_text(args_json)) return std::unexpected(missing_key);

    Reader reader(args_json);
    Args args;
    const auto read = reader.read_root(
        [&](value& root) {
            return util::json::read_object(reader, root, args, "map", fields, util::json::Null::value);
        },
        "map");
    if (!read) {
        return std::unexpected("invalid args `params` for command `" + std::string(command) +
                               "`: " + read.error().reason);
    }
    if (!args.params) return std::unexpected(missing_key);
    return std::move(*args.params);
}

}  // namespace

std::expected<DownloadFileParams, std::string> decode_download_file_args(std::string_view args_json) {
    return decode<read_download_file>(args_json, "download_file");
}

// The page scripts send bytes as {"params":{"filename":"…","binary":[…]}}, exactly as
// JSON.stringify writes it. For that shape alone the array is read in one pass over the text: the
// general reader first indexes every number and comma (8 bytes of index per byte of content) and
// then visits each element. Anything else, valid or not, goes to the general reader, which alone
// writes the error texts.
std::optional<BinaryDownloadParams> read_stringified_binary_args(std::string_view text) {
    constexpr std::string_view head = R"({"params":{"filename":")";
    constexpr std::string_view middle = R"(","binary":[)";
    constexpr std::string_view tail = "]}}";
    if (!text.starts_with(head)) return std::nullopt;
    const std::size_t name_end = text.find('"', head.size());
    if (name_end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(head.size(), name_end - head.size());
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return std::nullopt;  // escapes: the general reader
    if (!util::is_utf8(name)) return std::nullopt;
    if (text.substr(name_end, middle.size()) != middle || !text.ends_with(tail)) return std::nullopt;

    const std::string_view numbers =
        text.substr(name_end + middle.size(), text.size() - name_end - middle.size() - tail.size());
    BinaryDownloadParams params{.filename = std::string(name), .binary = {}};
    params.binary.reserve(numbers.size() / 2 + 1);
    for (std::size_t at = 0; at < numbers.size();) {
        // One number: "0", or up to three digits without a leading zero, at most 255.
        unsigned value = static_cast<unsigned char>(numbers[at++]) - '0';
        if (value > 9) return std::nullopt;
        for (unsigned digit;
             value != 0 && at < numbers.size() && (digit = static_cast<unsigned char>(numbers[at]) - '0') <= 9; ++at) {
            value = value * 10 + digit;
            if (value > 255) return std::nullopt;
        }
        params.binary.push_back(static_cast<std::uint8_t>(value));
        if (at == numbers.size()) break;
        if (numbers[at++] != ',' || at == numbers.size()) return std::nullopt;
    }
    return params;
}

std::expected<BinaryDownloadParams, std::string> read_binary_download_args(std::string_view args_json) {
    return decode<read_binary_download>(args_json, "download_file_by_binary");
}

std::expected<BinaryDownloadParams, std::string> decode_binary_download_args(std::string_view args_json) {
    if (auto params = read_stringified_binary_args(args_json)) return std::move(*params);
    return read_binary_download_args(args_json);
}

}  // namespace app
