/*
 * Decides from addresses and names alone what a page's context menu, new windows and spell checker
 * get. new_window_route tries its cases in a fixed order that ends at the browser and leaves the
 * host comparison to is_sign_in_address. sign_in_page_patterns draws on the same two host lists,
 * so a change to how hosts are matched concerns both.
 */
#include "app/page_policy.h"

#include <algorithm>
#include <cstring>

#include "util/admission.h"

namespace app {

shell::ContextMenuChoice context_menu_choice(const shell::ContextMenuRequest& request, bool inspector) {
    using shell::MenuEntry;
    shell::ContextMenuChoice choice{
        .removed = {MenuEntry::OpenLinkInNewWindow, MenuEntry::DownloadLinkedFile, MenuEntry::OpenImageInNewWindow,
                    MenuEntry::DownloadImage, MenuEntry::OpenFrameInNewWindow, MenuEntry::OpenMediaInNewWindow,
                    MenuEntry::DownloadMedia},
        .open_link_in_browser = !request.link_uri.empty() && util::may_open_externally(request.link_uri),
        .inspector = inspector,
    };
    // The entries above go for every request; this one alone depends on the flag.
    if (!inspector) choice.removed.push_back(MenuEntry::InspectElement);
    return choice;
}

bool inspector_requested(const char* value) { return value && std::strcmp(value, "1") == 0; }

bool is_sign_in_address(std::string_view uri, const std::vector<std::string>& extra_hosts) {
    const std::string origin = util::web_origin(uri);
    if (!origin.starts_with("https://") && !origin.starts_with("http://")) return false;
    const std::string host = util::uri_host(uri);
    if (origin.starts_with("https://") &&
        std::ranges::find(builtin_sign_in_hosts, std::string_view(host)) != std::end(builtin_sign_in_hosts))
        return true;
    // Hosts added by a build are taken as written, so a test provider on plain http can be one.
    return std::ranges::find(extra_hosts, host) != extra_hosts.end();
}

shell::NewWindowRoute new_window_route(const shell::NewWindowRequest& request, std::string_view own_origin,
                                       const std::vector<std::string>& extra_sign_in_hosts) {
    using Route = shell::NewWindowRoute;
    const std::string_view uri = request.uri;
    if (uri.empty() || uri == "about:blank") return Route::Undecided;
    // Tested before the origins, so a blob: address goes to File whichever site made it.
    if (uri.starts_with("blob:") || uri.starts_with("data:")) return Route::File;
    // Comes before the sign-in test, so an app whose own host is in the list still gets its own
    // windows. The empty check keeps two empty origins from counting as equal.
    if (!own_origin.empty() && util::uri_origin_text(uri) == own_origin) return Route::AppWindow;
    if (is_sign_in_address(uri, extra_sign_in_hosts)) return Route::SignInPopup;
    if (request.by_script && util::uri_origin(uri) && !own_origin.empty() && request.opener_origin == own_origin)
        return Route::SignInPopup;
    return Route::Browser;
}

std::vector<std::string> sign_in_page_patterns(const std::vector<std::string>& extra_hosts, std::string_view own_host) {
    std::vector<std::string> patterns;
    auto add = [&](std::string_view scheme, std::string_view host) {
        if (host == own_host) return;
        std::string pattern = std::string(scheme) + "://" + std::string(host) + "/*";
        // An extra "github.com" adds only its http pattern, since the https one is already there.
        if (std::ranges::find(patterns, pattern) == patterns.end()) patterns.push_back(std::move(pattern));
    };
    for (std::string_view host : builtin_sign_in_hosts) add("https", host);
    for (const std::string& host : extra_hosts) {
        add("http", host);
        add("https", host);
    }
    return patterns;
}

std::vector<std::string> spelling_languages(const std::vector<std::string>& language_names) {
    std::vector<std::string> languages;
    for (std::string name : language_names) {
        // "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8" becomes "C", which the next line drops. A
        // name with neither mark stays whole.
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") continue;
        if (std::ranges::find(languages, name) == languages.end()) languages.push_back(std::move(name));
    }
    return languages;
}

}  // namespace app
