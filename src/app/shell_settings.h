// The shell settings document, of which start-up reads only the product name.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The product name at `product.name` of the shell settings document. The error is the reader's
// description of why the document cannot be read; nullopt means the document names no product
// (no `product`, no `name`, null, or an empty name, which could not name a directory).
std::expected<std::optional<std::string>, std::string> read_product_name(std::string_view document);

}  // namespace app
