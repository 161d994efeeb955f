// What makes one app build different from another besides its document: fixed at configure time.
#pragma once

#include <string_view>

namespace trellin {

struct AppIdentity {
    std::string_view app_id;  // reverse-domain; names the per-app configuration directory
    std::string_view version;
};

extern const AppIdentity app_identity;

// Makes the app's documents (/org/trellin/app/app.json, shell.json) readable as resources.
void register_app_resources();

}  // namespace trellin
