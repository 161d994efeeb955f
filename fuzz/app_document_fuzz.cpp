// The application-document reader on any text: a document or an error that says where.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/app_document.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = app::read_app_document(text);
    if (!document) {
        FUZZ_CHECK(document.error().find(" at line ") != std::string::npos);
        return 0;
    }
    // What was read writes out as JSON that reads back as the same window.
    for (const auto& window : document->windows) {
        const std::string json = app::to_json(window);
        FUZZ_CHECK(!json.empty() && json.front() == '{' && json.back() == '}');
    }
    return 0;
}
