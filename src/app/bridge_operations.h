// What a page of the app's own site may ask of the native side through window.trellin: its
// commands, opening an address outside the app, and control of its window.
#pragma once

#include "shell/bridge.h"

namespace app {

// The operations by the names api.js sends; the bridge admits a call before it gets here.
shell::BridgeOperations bridge_operations();

}  // namespace app
