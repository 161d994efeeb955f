#include "shell/resources.h"

#include <utility>

#include "shell/gobject.h"

extern "C" void trellin_shared_resources_register_resource(void);

namespace shell {
namespace {

AppIconData icon_data;

void register_shared_resources() {
    static const bool registered = (trellin_shared_resources_register_resource(), true);
    (void)registered;
}

}  // namespace

void set_app_icon_data(const AppIconData& icons) { icon_data = icons; }

const AppIconData& app_icon_data() { return icon_data; }

GList* app_icons() {
    // The pixels stay in the executable's read-only data: nothing is decoded or copied here.
    static GList* icons = [] {
        GList* list = nullptr;
        for (const auto& [pixels, size] :
             {std::pair{icon_data.rgba_32, 32}, std::pair{icon_data.rgba_64, 64}, std::pair{icon_data.rgba_128, 128}}) {
            if (pixels.size() != std::size_t(size) * size * 4) continue;
            GBytesPtr bytes(g_bytes_new_static(pixels.data(), pixels.size()));
            list = g_list_append(
                list, gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4));
        }
        return list;
    }();
    return icons;
}

GBytes* resource_bytes(const char* path) {
    register_shared_resources();
    return g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::string resource_text(const char* path) {
    GBytesPtr bytes(resource_bytes(path));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

}  // namespace shell
