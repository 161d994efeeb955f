// Admission to the bridge by the calling document's own origin: a document is admitted only when
// the origin the engine gave it is the rule's, whatever the address it was served from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "util/admission.h"

// The input: the document's origin, a newline, the committed address; the rule's origin is the
// committed address's, so everything rests on the document's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\n');
    const std::string_view document = text.substr(0, split);
    const std::string_view committed = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const std::string rule_origin = util::uri_origin_text(committed);
    const util::RemoteAccessRule rule{.origin = rule_origin, .window_labels = {"nimb"}, .script_api = true};

    const bool of_origin = util::document_of_origin(document, rule_origin);
    const auto admitted = util::admit(rule, {"nimb", rule_origin, document, true});
    FUZZ_CHECK(admitted.has_value() == (of_origin && !rule_origin.empty()));
    // Without the token, or in another window, nothing is admitted.
    FUZZ_CHECK(!util::admit(rule, {"nimb", rule_origin, document, false}));
    FUZZ_CHECK(!util::admit(rule, {"other", rule_origin, document, true}));
    if (!of_origin) return 0;
    // An admitted document's origin is a web origin, never the opaque one, and is the rule's.
    FUZZ_CHECK(document.find('\0') == std::string_view::npos);
    FUZZ_CHECK(document != "null");
    FUZZ_CHECK(util::web_origin(document) == document);
    FUZZ_CHECK(util::uri_origin_text(document) == rule_origin);
    return 0;
}
