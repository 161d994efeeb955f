// What the executable carries for every window: the app's icon from its record and the embedded
// files (page scripts, style sheets, the pages of the app's own origin).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <span>
#include <string>

namespace shell {

// The app's icon from its record: raw RGBA at the window-icon sizes and the PNG the tray
// service reads. The bytes are the executable's own read-only data and outlive every window.
struct AppIconData {
    std::span<const std::uint8_t> rgba_32, rgba_64, rgba_128;
    std::span<const std::uint8_t> tray_png;
};
// Set once at start-up, before the first window or tray.
void set_app_icon_data(const AppIconData& icons);
const AppIconData& app_icon_data();

// The app's icon at the window-icon sizes, smallest first; shared, never to be freed.
GList* app_icons();

// An embedded file's bytes by resource path (transfer full), or null.
GBytes* resource_bytes(const char* path);

// The text of an embedded file, by resource path.
std::string resource_text(const char* path);

}  // namespace shell
