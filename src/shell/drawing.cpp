#include "shell/drawing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace shell {
namespace {

// Kernel drivers whose render node Mesa (or the vendor's stack) drives with the GPU. A render
// node of any other (vgem, vkms, a driver new to us) gets no faster GL than llvmpipe, as far as
// we can tell without loading GL: the override variable is there for the one we do not know.
constexpr std::array kAcceleratedDrivers{
    "amdgpu",  "asahi",  "etnaviv", "i915", "lima", "msm",        "nouveau", "nvidia", "nvidia-drm", "panfrost",
    "panthor", "radeon", "tegra",   "v3d",  "vc4",  "virtio_gpu", "vmwgfx",  "xe",     "powervr",
};

// How Mesa reads a boolean variable; anything else leaves its default, the GPU.
constexpr std::array kMesaYes{"1", "true", "y", "yes"};

constexpr std::array kSoftwareGalliumDrivers{"llvmpipe", "softpipe", "swrast", "zink-cpu"};

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool contains(const auto& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

Drawing choose_drawing(const DrawingProbe& probe) {
    if (probe.override_value == "gpu") return Drawing::Composited;
    if (probe.override_value == "cpu") return Drawing::Direct;
    if (probe.always_software && contains(kMesaYes, *probe.always_software)) return Drawing::Direct;
    if (probe.gallium_driver && contains(kSoftwareGalliumDrivers, *probe.gallium_driver)) return Drawing::Direct;
    const bool accelerated =
        std::any_of(probe.render_node_drivers.begin(), probe.render_node_drivers.end(),
                    [](const std::string& driver) { return contains(kAcceleratedDrivers, driver); });
    return accelerated ? Drawing::Composited : Drawing::Direct;
}

DrawingProbe probe_drawing() {
    DrawingProbe probe{.override_value = variable(kDrawingVariable),
                       .always_software = variable("LIBGL_ALWAYS_SOFTWARE"),
                       .gallium_driver = variable("GALLIUM_DRIVER"),
                       .render_node_drivers = {}};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        if (!entry.path().filename().string().starts_with("renderD")) continue;
        const auto driver = std::filesystem::read_symlink(entry.path() / "device" / "driver", error);
        if (!error) probe.render_node_drivers.push_back(driver.filename().string());
    }
    return probe;
}

Drawing process_drawing() {
    static const Drawing drawing = choose_drawing(probe_drawing());
    return drawing;
}

std::string_view drawing_name(Drawing drawing) { return drawing == Drawing::Direct ? "cpu" : "gpu"; }

void apply_drawing(WebKitSettings* settings, Drawing drawing) {
    if (drawing == Drawing::Direct)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace shell
