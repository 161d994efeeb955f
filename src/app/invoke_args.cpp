// Decoding the argument object of the two download commands into their records.
#include "app/invoke_args.h"

#include "util/json_reader.h"
#include "util/utf8.h"

namespace app {
namespace {

using util::json::Field;
using util::json::Reader;
using util::json::Status;
using util::json::od::value;

constexpr std::array<Field<DownloadFileParams>, 2> download_file_fields{{
    {"url", [](Reader& r, value& v, DownloadFileParams& p) { return util::json::read_string(r, v, p.url); }},
    {"filename", [](Reader& r, value& v, DownloadFileParams& p) { return util::json::read_string(r, v, p.filename); }},
}};

constexpr std::array<Field<BinaryDownloadParams>, 2> binary_download_fields{{
    {"filename",
     [](Reader& r, value& v, BinaryDownloadParams& p) { return util::json::read_string(r, v, p.filename); }},
    {"binary", [](Reader& r, value& v, BinaryDownloadParams& p) { return util::json::read_bytes(r, v, p.binary); }},
}};

bool is_object_text(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && text[first] == '{';
}

template <class Params, std::size_t N>
std::expected<Params, std::string> decode(std::string_view args_json, std::string_view command,
                                          std::string_view record_name, const std::array<Field<Params>, N>& fields) {
    const std::string missing_key = "command " + std::string(command) + " missing required key params";
    if (!is_object_text(args_json)) return std::unexpected(missing_key);

    Reader reader(args_json);
    Params params;
    bool found = false;
    const auto read = reader.read_root(
        [&](value& root) -> Status {
            util::json::od::object object;
            if (root.get_object().get(object) != simdjson::SUCCESS)
                return std::unexpected(reader.invalid_type(root, "map"));
            return reader.for_each_field(object, [&](std::string_view key, std::size_t, value& member) -> Status {
                if (key != "params") return reader.skip(member);
                // Like any map, a repeated key means its last value.
                params = Params{};
                found = true;
                return util::json::read_record(reader, member, params, record_name, fields,
                                               util::json::TooLong::fewer_elements);
            });
        },
        "map");
    if (!read) {
        return std::unexpected("invalid args `params` for command `" + std::string(command) +
                               "`: " + read.error().reason);
    }
    if (!found) return std::unexpected(missing_key);
    return params;
}

}  // namespace

std::expected<DownloadFileParams, std::string> decode_download_file_args(std::string_view args_json) {
    return decode(args_json, "download_file", "struct DownloadFileParams", download_file_fields);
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
    return decode(args_json, "download_file_by_binary", "struct BinaryDownloadParams", binary_download_fields);
}

std::expected<BinaryDownloadParams, std::string> decode_binary_download_args(std::string_view args_json) {
    if (auto params = read_stringified_binary_args(args_json)) return std::move(*params);
    return read_binary_download_args(args_json);
}

}  // namespace app
