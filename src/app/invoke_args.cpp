// Decoding the argument object of the two download commands into their records.
#include "app/invoke_args.h"

#include "util/json_reader.h"

namespace app {
namespace {

using util::json::Field;
using util::json::od::value;
using util::json::Reader;
using util::json::Status;

constexpr std::array<Field<DownloadFileParams>, 2> download_file_fields{{
    {"url", [](Reader& r, value& v, DownloadFileParams& p) { return util::json::read_string(r, v, p.url); }},
    {"filename", [](Reader& r, value& v, DownloadFileParams& p) { return util::json::read_string(r, v, p.filename); }},
}};

constexpr std::array<Field<BinaryDownloadParams>, 2> binary_download_fields{{
    {"filename", [](Reader& r, value& v, BinaryDownloadParams& p) { return util::json::read_string(r, v, p.filename); }},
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
            if (root.get_object().get(object) != simdjson::SUCCESS) return std::unexpected(reader.invalid_type(root, "map"));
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
        return std::unexpected("invalid args `params` for command `" + std::string(command) + "`: " + read.error().reason);
    }
    if (!found) return std::unexpected(missing_key);
    return params;
}

}  // namespace

std::expected<DownloadFileParams, std::string> decode_download_file_args(std::string_view args_json) {
    return decode(args_json, "download_file", "struct DownloadFileParams", download_file_fields);
}

std::expected<BinaryDownloadParams, std::string> decode_binary_download_args(std::string_view args_json) {
    return decode(args_json, "download_file_by_binary", "struct BinaryDownloadParams", binary_download_fields);
}

}  // namespace app
