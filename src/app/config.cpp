// Placeholder until the strict reader lands.
#include "app/config.h"

namespace app {
std::expected<NimbConfig, std::string> parse_nimb_config(std::string_view) { return std::unexpected("not implemented"); }
std::string to_json(const WindowConfig&) { return "{}"; }
}  // namespace app
