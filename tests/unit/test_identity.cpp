// The identity that unit tests run under, in place of an app build's generated one.
#include "app/identity.h"

namespace trellin {

const AppIdentity app_identity{
    .app_id = "org.trellin.Test",
    .version = TRELLIN_VERSION,
};

void register_app_resources() {}

}  // namespace trellin
