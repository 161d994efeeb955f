// How the engine draws pages: through its GPU compositor, or straight into the window's
// memory when the only GL the machine has is a software one.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Drawing {
    Composited,  // the engine's default: layers composited through GL
    Direct,      // the engine's non-composited drawing: no GL context in the web process
};

// The environment variable that overrides the detection: "gpu" or "cpu" (anything else, or
// unset, detects).
inline constexpr const char* kDrawingVariable = "TRELLIN_DRAWING";

// What the detection looks at, gathered without loading any GL library.
struct DrawingProbe {
    std::optional<std::string> override_value = {};     // kDrawingVariable
    std::optional<std::string> always_software = {};    // LIBGL_ALWAYS_SOFTWARE
    std::optional<std::string> gallium_driver = {};     // GALLIUM_DRIVER
    std::vector<std::string> render_node_drivers = {};  // the kernel driver of each /dev/dri/renderD*
};

// Composited where a kernel GPU driver that Mesa (or NVIDIA's own stack) accelerates has a render
// node and nothing forces Mesa to its software rasteriser; otherwise the GL there would be
// llvmpipe, whose compositing costs about 100 MiB per web process and most of a core per
// animated page.
Drawing choose_drawing(const DrawingProbe& probe);

// The probe of this machine: a few environment variables and one directory listing, cheap
// enough for the start-up path.
DrawingProbe probe_drawing();

// Decided once per process, on first use.
Drawing process_drawing();

std::string_view drawing_name(Drawing drawing);

// Sets the view's settings for `drawing`: the engine's default stays for Composited.
void apply_drawing(WebKitSettings* settings, Drawing drawing);

}  // namespace shell
