/*
 * Lists the main window's style sheets, adding the title-bar sheet only when both flags hold.
 */
#include "app/site_styles.h"

namespace app {

std::vector<std::string_view> site_style_sheets(bool hide_title_bar, bool is_mac_platform) {
    std::vector<std::string_view> sheets{kContentSheet};
    if (hide_title_bar && is_mac_platform) sheets.push_back(kTitleBarSheet);
    return sheets;
}

}  // namespace app
