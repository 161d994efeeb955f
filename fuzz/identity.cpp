// The identity the fuzz targets run under, in place of the one an app reads from its record.
#include "app/identity.h"

namespace {

[[maybe_unused]] const bool identity_set = (trellin::app_identity.app_id = "org.trellin.Fuzz", true);

}  // namespace
