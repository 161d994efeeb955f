// The rules for what a page gets beyond its scripts: the context menu, the windows a page opens
// and the spelling languages. Pure functions; the shell applies their verdicts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/page_requests.h"

namespace app {

// The sign-in hosts of the major identity providers, whose popups must keep window.opener.
inline constexpr std::string_view builtin_sign_in_hosts[] = {
    "accounts.google.com",
    "login.microsoftonline.com",
    "login.live.com",
    "appleid.apple.com",
    "github.com",
    "gitlab.com",
    "www.facebook.com",
    "api.twitter.com",
    "x.com",
    "discord.com",
    "slack.com",
    "id.atlassian.com",
    "auth.openai.com",
    "www.dropbox.com",
    "login.yahoo.com",
};

// Removes what cannot work in the app's one window (new windows) or what the app's own download
// handling does better, adds "Open Link in Browser" for links that may leave the app, and keeps
// "Inspect Element" only when the inspector is asked for.
shell::ContextMenuChoice context_menu_choice(const shell::ContextMenuRequest& request, bool inspector);

// TRELLIN_INSPECTOR=1, exactly.
bool inspector_requested(const char* value);

// Whether window.open to this address gets a popup window: an https address whose host is one
// of the sign-in hosts (built in, and those the shell settings add), exactly.
bool is_sign_in_address(std::string_view uri, const std::vector<std::string>& extra_hosts);

// Where a window that a page opens goes: no address yet (about:blank) leaves it undecided, blob:
// and data: content is saved, a page of the app's own origin ("scheme://host:port", as
// util::uri_origin_text writes it) opens a window of the app, a sign-in page a popup. So does any
// other site that a page of the app opens by script, as a browser would: a company's own sign-in
// server, a provider's sign-out page; the popup keeps its opener. Every other address (a link to
// a new window, a script of another site's page) goes to the browser.
shell::NewWindowRoute new_window_route(const shell::NewWindowRequest& request, std::string_view own_origin,
                                       const std::vector<std::string>& extra_sign_in_hosts);

// The pages that the site style sheets leave alone, as the engine's URL patterns: those of the
// sign-in hosts (built in on https, added ones on http and https), where sign-in popups go. A
// popup shares the main window's user content, and a style sheet cannot tell it from the window
// by anything but its address. The app's own host is never one of them, so a site that is also a
// sign-in host keeps its styles.
std::vector<std::string> sign_in_page_patterns(const std::vector<std::string>& extra_hosts, std::string_view own_host);

// The spell-checking languages from the locale's language names, most preferred first: each
// "ll_CC" or "ll" name once, without encoding or modifier; "C" and "POSIX" name no language.
std::vector<std::string> spelling_languages(const std::vector<std::string>& language_names);

}  // namespace app
