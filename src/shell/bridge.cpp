// The script bridge: the API script's two copies, the message handler, admission, the
// operation table and the replies, top to bottom.
#include "shell/bridge.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <optional>

#include "shell/resources.h"
#include "shell/tasks.h"
#include "shell/window.h"
#include "util/contract.h"
#include "util/fatal.h"
#include "util/guarded.h"
#include "util/json.h"

namespace shell {
namespace {

// A fresh 128-bit token per process: only the copy of the script API that is injected on the
// app's own origin knows it.
std::string make_bridge_token() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        util::die("trellin: making the bridge token failed: no random bytes");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};

// A window that a page opens shares the opener's user content manager: the engine gives related
// views the same one. Its documents have an opener and the main window's never do, so the scripts
// stop at their first statement in a document that has an opener, unless it is a page of the
// app's own site: there it is a window of the app, with the page scripts and the API as in the
// main window. A sign-in popup gets no API, no token, no page scripts. A page of the app's own
// site is one by its address and by the origin the engine gave the document: a blank popup takes
// its opener's origin, and a sandboxed one has none. A guard that wrapped the script in a block
// would change the scope of its top-level declarations, which pages may override.
std::string only_without_opener(std::string_view own_web_origin) {
    std::string origin;
    util::json::append_quoted(origin, own_web_origin);
    return "if (window.opener !== null && (location.origin !== " + origin + " || self.origin !== " + origin +
           ")) throw new Error(\"the app's scripts do not run in a popup\");\n";
}

// The page's script API, in two copies: the one injected on the app's own origin holds the
// token in a closure; every other page gets the same API with no token, so its calls are refused.
// An allow-list pattern names a scheme and a host but no port, so the script itself compares
// the page's origin, port included, before it keeps the token.
void add_script_api(WebKitUserContentManager* manager, const std::string& origin, const std::string& token) {
    const std::string api = resource_text("/org/trellin/shell/api.js");
    const auto own = util::uri_origin(origin);
    const std::string pattern = own ? own->scheme + "://" + own->url_host() + "/*" : std::string();
    const std::array<const char*, 2> own_site{pattern.c_str(), nullptr};
    std::string arguments = "(";
    util::json::append_quoted(arguments, token);
    arguments += ", ";
    util::json::append_quoted(arguments, own ? own->text() : std::string());
    arguments += ");";
    const std::string own_web_origin = own ? own->web_text() : std::string();
    if (own) add_page_script(manager, {"api.js", api + arguments}, own_web_origin, own_site.data(), nullptr);
    add_page_script(manager, {"api.js", api + "(null, \"\");"}, own_web_origin, nullptr,
                    own ? own_site.data() : nullptr);
}

std::optional<std::string> string_field(JSCValue* object, const char* name) {
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

// Answers a page call on the main thread, whichever thread settles it. The WebKit reply is
// released on the main thread as well, or with the process if the loop has ended by then.
Reply reply_to_page(JSCValue* message, WebKitScriptMessageReply* reply) {
    struct Pending {
        WebKitScriptMessageReply* reply;
        GPtr<JSCContext> context;
        ~Pending() { webkit_script_message_reply_unref(reply); }
    };
    auto pending =
        std::make_shared<Pending>(webkit_script_message_reply_ref(reply), retain(jsc_value_get_context(message)));
    return Reply([pending](Reply::Outcome outcome) {
        post_to_main([pending, outcome = std::move(outcome)] {
            if (outcome) {
                auto value = adopt(jsc_value_new_from_json(pending->context.get(), outcome->c_str()));
                webkit_script_message_reply_return_value(pending->reply, value.get());
            } else {
                webkit_script_message_reply_return_error_message(pending->reply, outcome.error().c_str());
            }
        });
    });
}

}  // namespace

void add_page_script(WebKitUserContentManager* manager, const PageScript& script, std::string_view own_web_origin,
                     const char* const* allow_list, const char* const* block_list) {
    std::string source = only_without_opener(own_web_origin);
    source += script.source;
    source += "\n//# sourceURL=trellin:///";
    source += script.name;
    source += '\n';
    std::unique_ptr<WebKitUserScript, UserScriptUnref> user_script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, block_list));
    webkit_user_content_manager_add_script(manager, user_script.get());
}

Bridge::Bridge(util::RemoteAccessRule rule, BridgeOperations operations, std::shared_ptr<ScriptEvaluator> pages)
    : rule_(std::move(rule)),
      operations_(std::move(operations)),
      pages_(std::move(pages)),
      token_(make_bridge_token()) {}

void Bridge::add_page_script(WebKitUserContentManager* manager, const PageScript& script) const {
    const auto own = util::uri_origin(rule_.origin);
    shell::add_page_script(manager, script, own ? own->web_text() : std::string());
}

std::unique_ptr<Bridge::Connection> Bridge::connect(WebKitUserContentManager* manager, Window& window) {
    const auto& labels = rule_.window_labels;
    const bool bridged = std::find(labels.begin(), labels.end(), window.label()) != labels.end();
    add_script_api(manager, rule_.origin, bridged ? token_ : std::string());
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, contract::kBridgeHandler, nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + contract::kBridgeHandler;
    const gulong handler = g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_manager_script_message), new Receiver{this, &window},
        [](gpointer receiver, GClosure*) { delete static_cast<Receiver*>(receiver); }, GConnectFlags{});
    return std::make_unique<Connection>(retain(manager), handler);
}

void Bridge::on_manager_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer data) noexcept {
    auto* receiver = static_cast<Receiver*>(data);
    util::guarded("answering a page call failed",
                  [&] { receiver->bridge->receive(*receiver->window, message, reply); });
}

void Bridge::receive(Window& window, JSCValue* message, WebKitScriptMessageReply* js_reply) {
    Reply reply = reply_to_page(message, js_reply);
    try {
        route(window, message, reply);
    } catch (const std::exception& e) {
        reply.reject(std::string("the native side failed: ") + e.what());
    } catch (...) {
        reply.reject("the native side failed");
    }
}

void Bridge::route(Window& window, JSCValue* message, Reply& reply) {
    if (!jsc_value_is_object(message)) return reply.reject("a bridge message must be an object");
    const auto token = string_field(message, "token");
    const auto document_origin = string_field(message, "origin").value_or("");
    if (auto admitted =
            util::admit(rule_, {window.label(), window.committed_origin(), document_origin, token && *token == token_});
        !admitted)
        return reply.reject(admitted.error());

    const auto name = string_field(message, "op").value_or("");
    const auto operation = std::find_if(operations_.begin(), operations_.end(),
                                        [&](const BridgeOperation& known) { return known.name == name; });
    if (operation == operations_.end()) return reply.reject("unknown bridge operation \"" + name + "\"");
    if (operation->needs_script_api && !rule_.script_api)
        return reply.reject("the script API is not enabled for this site");
    operation->run(window, BridgeCall{.command = string_field(message, "cmd").value_or(""),
                                      .payload = string_field(message, "payload").value_or(""),
                                      .pages = pages_,
                                      .reply = std::move(reply)});
}

}  // namespace shell
