// Which of the site style sheets the main window gets.
#pragma once

#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view kContentSheet = "/org/trellin/inject/site.css";
inline constexpr std::string_view kTitleBarSheet = "/org/trellin/inject/title_bar.css";

// The title-bar sheet makes room for the window buttons that a Mac draws over a page whose title
// bar is hidden. Only the build knows the platform: the engine reports the same one everywhere.
#ifdef __APPLE__
inline constexpr bool kMacPlatform = true;
#else
inline constexpr bool kMacPlatform = false;
#endif

// The resource paths of the sheets, in cascade order: the content sheet always, then the title-bar
// sheet where the title bar is hidden on a Mac.
std::vector<std::string_view> site_style_sheets(bool hide_title_bar, bool is_mac_platform);

}  // namespace app
