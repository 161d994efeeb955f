// The identity the fuzz targets run under, in place of an app build's generated one.
#include "app/identity.h"

namespace trellin {

const AppIdentity app_identity{
    .app_id = "org.trellin.Fuzz",
    .version = "0",
};

void register_app_resources() {}

}  // namespace trellin
