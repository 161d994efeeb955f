// Which page calls the script bridge answers: decided from what the shell itself recorded,
// never from what a message claims about its sender.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// The one site and window that may use the bridge.
struct RemoteAccessRule {
    std::string host;  // exact host name; no port, no sub-domains
    std::vector<std::string> window_labels;
    bool script_api = true;  // window control and opening addresses
};

struct BridgeCaller {
    std::string_view window_label;
    std::string_view committed_host;  // host of the main-frame URI at the last load commit
    bool token_matches;               // the message carried this process's token
};

// Success, or the text that rejects the page's call.
std::expected<void, std::string> admit(const RemoteAccessRule& rule, const BridgeCaller& caller);

// The host of an absolute URI ("" when it has none), lower-cased as URIs compare it.
std::string uri_host(std::string_view uri);

// The origin of an absolute http or https URI, "scheme://host" with ":port" when the port is not
// the scheme's default, lower-cased; "" for any other URI or one without a host.
std::string uri_origin(std::string_view uri);

// Whether a URL may be handed to the desktop's default application: http and https with a host
// and without credentials, and mailto. Other schemes would start arbitrary handlers.
bool may_open_externally(std::string_view url);

}  // namespace util
