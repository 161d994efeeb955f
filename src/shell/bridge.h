// The script bridge: the page's window.trellin API and the native side that answers it.
//
// How a call travels: window.trellin.<method> (api.js, injected at document start in the top
// frame) posts one message {token, origin, op, cmd, payload} to the "trellin" script message
// handler of the window's user content manager; the Bridge receives it on the main thread, admits
// it (the window's label, the origin that the window last committed, the token, the document's
// own origin as the API copy read it before the page ran), looks the operation up in the table
// that the application handed in, and runs it with the call's one record (BridgeCall,
// command.h), whose Reply settles the page's Promise exactly once, from any thread. "invoke" hands that record on to
// the application's command of that name.
//
// What keeps a related view out: the engine gives a view that a page opens (a sign-in popup, a
// window of the app) the content manager of its opener, so its messages reach the same handler,
// and the message carries nothing the native side could trust about its sender. The token is
// what tells them apart: it is a fresh random value per process, held in a closure of the API
// copy that is injected on the app's own origin only, and no copy of the API runs in a document
// that has an opener unless it is of that origin. A message without the token is refused
// whatever it claims; one from a window of the app is answered as its opener's.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"
#include "shell/gobject.h"
#include "util/admission.h"

namespace shell {

class Window;

struct BridgeOperation {
    std::string name;  // as api.js sends it in "op"
    // Window control and opening addresses: refused where the rule turns the script API off.
    bool needs_script_api = true;
    // On the main thread, with the window whose page called (see BridgeCall).
    std::function<void(Window& window, BridgeCall call)> run;
};

using BridgeOperations = std::vector<BridgeOperation>;

// A script that the shell injects at document start in the top frame, named for error messages.
struct PageScript {
    std::string name;  // e.g. "links.js": what the engine's messages and the inspector show
    std::string source;
};

// Adds the script to the content manager, in the top frame at document start, ending with a
// "//# sourceURL=" that names it. Documents that have an opener (a window a page opened, which
// shares the manager) stop at its first statement unless their origin is `own_web_origin`.
void add_page_script(WebKitUserContentManager* manager, const PageScript& script, std::string_view own_web_origin,
                     const char* const* allow_list = nullptr, const char* const* block_list = nullptr);

class Bridge {
public:
    Bridge(util::RemoteAccessRule rule, BridgeOperations operations, std::shared_ptr<ScriptEvaluator> pages);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Drops a window's share of the bridge when it goes.
    class Connection {
    public:
        Connection(GPtr<WebKitUserContentManager> manager, gulong handler)
            : manager_(std::move(manager)), handler_(handler) {}
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { g_signal_handler_disconnect(manager_.get(), handler_); }

    private:
        GPtr<WebKitUserContentManager> manager_;
        gulong handler_;
    };

    // add_page_script for the site whose pages may use the bridge.
    void add_page_script(WebKitUserContentManager* manager, const PageScript& script) const;

    // While the window holds the connection: the script API in the manager's pages (with the
    // token where the window and the site are the app's), and their messages answered as the
    // window's.
    std::unique_ptr<Connection> connect(WebKitUserContentManager* manager, Window& window);

private:
    struct Receiver {
        Bridge* bridge;
        Window* window;
    };
    static void on_manager_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                          gpointer receiver) noexcept;
    void receive(Window& window, JSCValue* message, WebKitScriptMessageReply* js_reply);
    void route(Window& window, JSCValue* message, Reply& reply);

    util::RemoteAccessRule rule_;
    BridgeOperations operations_;
    std::shared_ptr<ScriptEvaluator> pages_;
    std::string token_;
};

}  // namespace shell
