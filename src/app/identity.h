// What makes one app differ from another besides its documents: its identifier, taken from the
// executable's record at start-up.
#pragma once

#include <string_view>

namespace trellin {

struct AppIdentity {
    std::string_view app_id;  // reverse-domain; names the per-app configuration directory
    std::string_view version;
};

// Set once by start-up before anything reads it (tests set their own); the identifier is a view
// into the executable's read-only record.
extern AppIdentity app_identity;

}  // namespace trellin
