// Reading the product name and the page settings from the shell settings document.
#include "app/shell_settings.h"

#include <algorithm>
#include <array>

#include "util/json.h"
#include "util/json_reader.h"

namespace app {
namespace {

using util::json::field;
using util::json::Null;
using util::json::read_bool;
using util::json::read_string;
using util::json::Reader;
using util::json::Status;
using util::json::od::value;

// The document as it is laid out; the product name is taken out of it once read.
struct Product {
    // Stays empty when the document gives no name, which read_shell_settings turns into nullopt.
    std::string name;
};
struct Document {
    Product product;
    PageSettings pages;
};

// Uses read_record without the Null::absent that the product and pages readers pass, so that
// leniency is not asked for host and pem.
Status read_certificate(Reader& reader, value& v, shell::TestCertificate& out) {
    static constexpr std::array fields{
        field<&shell::TestCertificate::host, read_string>("host"),
        field<&shell::TestCertificate::pem, read_string>("pem"),
    };
    return util::json::read_record(reader, v, out, "struct TestCertificate", fields, util::json::TooLong::exact_length);
}

// An empty entry names no host.
Status read_hosts(Reader& reader, value& v, std::vector<std::string>& out) {
    auto status = util::json::read_array<read_string>(reader, v, out);
    std::erase(out, std::string());
    return status;
}

Status read_stall_limit(Reader& reader, value& v, std::optional<std::chrono::seconds>& out) {
    // Taken before the number is read, so that the range error can point at where the value
    // stands.
    const std::size_t at = reader.offset_of(v);
    double seconds = 0;
    if (auto status = util::json::read_f64(reader, v, seconds); !status) return status;
    // The range test runs first because converting a double that does not fit a long is undefined;
    // written as a negation, it also rejects NaN. 60 passes, 0.5 and 3601 fail the range, and 1.5
    // fails because it truncates to 1.
    if (!(seconds >= 1 && seconds <= 3600) || seconds != static_cast<long>(seconds))
        return std::unexpected(
            util::json::ReadError{"invalid value: expected a whole number of seconds from 1 to 3600", at});
    // Set only once both checks pass, so a rejected value leaves the limit unset.
    out = std::chrono::seconds(static_cast<long>(seconds));
    return {};
}

// Pairs each JSON name with its member and reader; the limit's JSON name differs from its
// member's. The certificate reader fills a plain struct and so needs read_optional around it,
// while read_stall_limit fills the optional itself.
Status read_pages(Reader& reader, value& v, PageSettings& out) {
    static constexpr std::array fields{
        field<&PageSettings::sign_in_hosts, read_hosts>("sign_in_hosts"),
        field<&PageSettings::mock_capture_devices, read_bool>("mock_capture_devices"),
        field<&PageSettings::test_certificate, util::json::read_optional<read_certificate>>("test_certificate"),
        field<&PageSettings::download_stall_limit, read_stall_limit>("download_stall_seconds"),
    };
    return util::json::read_object(reader, v, out, "a map", fields, Null::absent);
}

Status read_product(Reader& reader, value& v, Product& out) {
    static constexpr std::array fields{field<&Product::name, read_string>("name")};
    return util::json::read_object(reader, v, out, "a map", fields, Null::absent);
}

constexpr std::array document_fields{
    field<&Document::product, read_product>("product"),
    field<&Document::pages, read_pages>("pages"),
};

}  // namespace

std::expected<ShellSettingsDocument, std::string> read_shell_settings(std::string_view text) {
    Reader reader(text);
    Document document;
    const auto read = reader.read_root(
        [&](value& root) {
            return util::json::read_object(reader, root, document, "a map", document_fields, Null::absent);
        },
        "a map");
    // An error discards whatever was read up to then, so the caller never gets partial settings.
    if (!read)
        return std::unexpected(read.error().reason + " at " + util::json::position_text(text, read.error().offset));
    ShellSettingsDocument settings{.product_name = std::nullopt, .pages = std::move(document.pages)};
    // A missing product, a missing name, null and "" all arrive here as an empty string.
    if (!document.product.name.empty()) settings.product_name = std::move(document.product.name);
    return settings;
}

}  // namespace app
