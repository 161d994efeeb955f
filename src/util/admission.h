// Which page calls the script bridge answers: decided from what the shell itself recorded,
// never from what a message claims about its sender.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// The one site and window that may use the bridge.
struct RemoteAccessRule {
    std::string origin;  // as uri_origin writes it: scheme, exact host (no sub-domains) and port
    std::vector<std::string> window_labels;
    bool script_api = true;  // window control and opening addresses
};

struct BridgeCaller {
    std::string_view window_label;
    std::string_view committed_origin;  // origin of the main-frame URI at the last load commit
    // The calling document's origin as the engine computed it (self.origin, read by the API script
    // before any script of the page ran): "null" for a sandboxed or otherwise opaque document,
    // whatever its address.
    std::string_view document_origin;
    bool token_matches;  // the message carried this process's token
};

// The origin of a web address: an http or https URI with a host.
struct Origin {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower-case; an IPv6 address without its brackets
    int port = 0;        // the scheme's default port when the URI names none

    // "scheme://host:port", the port always written out, an IPv6 host in brackets: equal texts
    // mean the same origin.
    std::string text() const;
    // The host as a URL writes it, an IPv6 address in brackets.
    std::string url_host() const;
    // As the web writes it: the port only when it is not the scheme's default.
    std::string web_text() const;
};

// The origin of an absolute URI; nothing for any other scheme (about:, blob:, data:, file:)
// and for a URI without a host.
std::optional<Origin> uri_origin(std::string_view uri);
// uri_origin(uri)'s text, or "" when it has none.
std::string uri_origin_text(std::string_view uri);

// Success, or the text that rejects the page's call.
std::expected<void, std::string> admit(const RemoteAccessRule& rule, const BridgeCaller& caller);

// Whether a document of `document_origin` (as self.origin writes it) is of the rule's origin:
// the document's own origin, not its address's, so that a sandboxed page of the app's address
// is not the app.
bool document_of_origin(std::string_view document_origin, std::string_view rule_origin);

// What becomes of a permission request, by the origin of the frame that made it.
enum class PermissionVerdict {
    Ask,           // the app's own origin: asked in the app's name
    AskInOwnName,  // a frame of another origin that the page delegated the permission to: asked in the frame's name
    Refuse,        // refused without a question
};
// `requesting_origin` as self.origin writes it ("null" for an opaque document, "" when the frame
// is not known), `app_origin` as the bridge rule writes it; `delegated` when the engine says the
// embedding page granted the frame the permission (an iframe's allow=).
PermissionVerdict permission_verdict(std::string_view requesting_origin, std::string_view app_origin, bool delegated);

// The host of an absolute URI ("" when it has none), lower-cased as URIs compare it.
std::string uri_host(std::string_view uri);

// The origin of an absolute http or https URI as the web writes it (what pages and the engine
// call an origin): "scheme://host" with ":port" only when the port is not the scheme's default;
// "" for any other URI or one without a host.
std::string web_origin(std::string_view uri);

// Whether a URL may be handed to the desktop's default application: http and https with a host
// and without credentials, and mailto. Other schemes would start arbitrary handlers.
bool may_open_externally(std::string_view url);

}  // namespace util
