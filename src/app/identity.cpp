/*
 * Defines the process-wide identity: the version is compiled in, the identifier starts empty.
 */
#include "app/identity.h"

namespace trellin {

AppIdentity app_identity{.app_id = {}, .version = TRELLIN_VERSION};

}  // namespace trellin
