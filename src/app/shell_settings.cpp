// Reading the product name and the page settings from the shell settings document.
#include "app/shell_settings.h"

#include <array>

#include "util/json.h"
#include "util/json_reader.h"

namespace app {
namespace {

using util::json::Reader;
using util::json::Status;
using util::json::od::value;

// Reads an optional member of an object: null counts as absent, anything else goes to `read`.
template <class Read>
Status read_member(Reader& reader, value& object_value, std::string_view name, std::string_view expected, Read&& read) {
    util::json::od::object object;
    // A value that is not an object is an error and not an absent member: {"product": 5} fails
    // here, while {"product": null} is skipped by the level above.
    if (object_value.get_object().get(object) != simdjson::SUCCESS)
        return std::unexpected(reader.invalid_type(object_value, expected));
    return reader.for_each_field(object, [&](std::string_view key, std::size_t, value& member) -> Status {
        bool is_null = false;
        // The name is compared first, so the null test runs only on the wanted member.
        if (key != name || (member.is_null().get(is_null) == simdjson::SUCCESS && is_null)) return reader.skip(member);
        return read(member);
    });
}

// Maps each JSON key to the function that fills its field; read_page_settings hands this table to
// read_record.
constexpr std::array<util::json::Field<shell::TestCertificate>, 2> certificate_fields{{
    {"host", [](Reader& reader, value& v,
                shell::TestCertificate& out) { return util::json::read_string(reader, v, out.host); }},
    {"pem",
     [](Reader& reader, value& v, shell::TestCertificate& out) { return util::json::read_string(reader, v, out.pem); }},
}};

}  // namespace

// Goes down two levels with nested read_member calls. An absent or null member at either level
// leaves `name` empty without an error, and the check at the end turns that into nullopt.
std::expected<std::optional<std::string>, std::string> read_product_name(std::string_view document) {
    Reader reader(document);
    std::string name;
    const auto read = reader.read_root(
        [&](value& root) {
            return read_member(reader, root, "product", "a map", [&](value& product) {
                return read_member(reader, product, "name", "a map", [&](value& product_name) {
                    return util::json::read_string(reader, product_name, name);
                });
            });
        },
        "a map");
    if (!read) {
        // The reader reports a byte offset, which position_text turns into a place in the document
        // for the message.
        return std::unexpected(read.error().reason + " at " + util::json::position_text(document, read.error().offset));
    }
    if (name.empty()) return std::nullopt;
    return name;
}

// Walks `pages` once and sends each member to the branch for its key. Members that are absent
// leave the defaults of PageSettings in place, and one bad value fails the whole read, so a
// half-filled result is never returned.
std::expected<PageSettings, std::string> read_page_settings(std::string_view document) {
    Reader reader(document);
    PageSettings settings;
    const auto read = reader.read_root(
        [&](value& root) {
            return read_member(reader, root, "pages", "a map", [&](value& pages) -> Status {
                util::json::od::object object;
                if (pages.get_object().get(object) != simdjson::SUCCESS)
                    return std::unexpected(reader.invalid_type(pages, "a map"));
                return reader.for_each_field(object, [&](std::string_view key, std::size_t, value& member) -> Status {
                    bool is_null = false;
                    // Null is tested before any key, so a null setting keeps its default whichever
                    // one it is.
                    if (member.is_null().get(is_null) == simdjson::SUCCESS && is_null) return reader.skip(member);
                    if (key == "mock_capture_devices")
                        return util::json::read_bool(reader, member, settings.mock_capture_devices);
                    if (key == "download_stall_seconds") {
                        // The position is taken before the number is read, so that the range error
                        // below can point at the value.
                        const std::size_t at = reader.offset_of(member);
                        double seconds = 0;
                        if (auto status = util::json::read_f64(reader, member, seconds); !status) return status;
                        // Written as a negated range so that a value which compares false with
                        // everything is refused too. The range test also comes first so that the
                        // cast to long only sees small numbers. 90 passes; 0.5 and 3601 fail the
                        // range, and 2.5 fails because it differs from its cast, 2.
                        if (!(seconds >= 1 && seconds <= 3600) || seconds != static_cast<long>(seconds))
                            return std::unexpected(util::json::ReadError{
                                "invalid value: expected a whole number of seconds from 1 to 3600", at});
                        settings.download_stall_limit = std::chrono::seconds(static_cast<long>(seconds));
                        return Status{};
                    }
                    if (key == "test_certificate") {
                        // emplace() makes the certificate present before its fields are read; if
                        // they fail to read, the error return discards `settings` with it.
                        return util::json::read_record(reader, member, settings.test_certificate.emplace(),
                                                       "struct TestCertificate", certificate_fields,
                                                       util::json::TooLong::exact_length);
                    }
                    // Unknown keys are skipped and not refused, so a new setting needs its own
                    // branch above this line.
                    if (key != "sign_in_hosts") return reader.skip(member);
                    util::json::od::array hosts;
                    if (member.get_array().get(hosts) != simdjson::SUCCESS)
                        return std::unexpected(reader.invalid_type(member, "a sequence"));
                    return reader.for_each_element(hosts, [&](value& element) -> Status {
                        std::string host;
                        if (auto status = util::json::read_string(reader, element, host); !status) return status;
                        // Empty host names are dropped without an error, while an element that is
                        // not a string fails the read.
                        if (!host.empty()) settings.sign_in_hosts.push_back(std::move(host));
                        return {};
                    });
                });
            });
        },
        "a map");
    if (!read) {
        return std::unexpected(read.error().reason + " at " + util::json::position_text(document, read.error().offset));
    }
    return settings;
}

}  // namespace app
