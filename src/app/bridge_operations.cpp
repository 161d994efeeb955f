/*
 * Ties each operation name a page may call to its handler: "invoke" moves the whole call on to
 * dispatch_command, which sees to the reply, while the others act at once and settle the reply
 * themselves before returning.
 */
#include "app/bridge_operations.h"

#include "app/invoke.h"
#include "shell/external.h"
#include "shell/window.h"

namespace app {

shell::BridgeOperations bridge_operations() {
    return {
        {.name = "invoke",
         .needs_script_api = false,
         .run = [](shell::Window&, shell::BridgeCall call) { dispatch_command(std::move(call)); }},
        {.name = "openExternal",
         .run =
             [](shell::Window&, shell::BridgeCall call) {
                 // Returning here keeps a failed open from also resolving the reply it has just
                 // rejected.
                 if (auto opened = shell::open_externally(call.payload); !opened)
                     return call.reply.reject(opened.error());
                 call.reply.resolve("null");
             }},
        {.name = "startDragging",
         .run =
             [](shell::Window& window, shell::BridgeCall call) {
                 window.start_dragging();
                 call.reply.resolve("null");
             }},
        {.name = "isFullscreen",
         .run = [](shell::Window& window,
                   shell::BridgeCall call) { call.reply.resolve(window.is_fullscreen() ? "true" : "false"); }},
        {.name = "setFullscreen",
         .run =
             [](shell::Window& window, shell::BridgeCall call) {
                 // The payload is compared as exact text: "true" passes true, while "false", "1"
                 // or an empty payload passes false, with no error.
                 window.set_fullscreen(call.payload == "true");
                 call.reply.resolve("null");
             }},
    };
}

}  // namespace app
