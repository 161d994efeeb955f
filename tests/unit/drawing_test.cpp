// Which way the engine draws: the GPU where the machine has one that GL uses, the engine's
// non-composited drawing where GL would be a software rasteriser, and the user's word over both.
#include "shell/drawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::Drawing;
using shell::DrawingProbe;

// The rows fix an order of decision. A known override wins first: "gpu" gives Composited even with
// no render node and with Mesa's software switch on. Next come the requests for software drawing,
// which give Direct on a machine with a real driver. Last come the render nodes, where "vgem" does
// not count as a GPU but one real driver beside it is enough.
TEST(DrawingTest, FollowsTheGpuAndTheOverride) {
    struct Case {
        const char* name;
        DrawingProbe probe;
        Drawing expected;
    };
    // Fields left out of a probe keep their defaults, so {} stands for a machine where nothing was
    // found and nothing was set. An override of "fast" or "" falls through to detection: the first
    // ends Composited because of i915, the second Direct because no driver is listed.
    const std::vector<Case> cases{
        {"no render node (a VM, a remote desktop)", {}, Drawing::Direct},
        {"an Intel GPU", {.render_node_drivers = {"i915"}}, Drawing::Composited},
        {"an AMD GPU", {.render_node_drivers = {"amdgpu"}}, Drawing::Composited},
        {"NVIDIA's own driver", {.render_node_drivers = {"nvidia"}}, Drawing::Composited},
        {"a virtual GEM node only", {.render_node_drivers = {"vgem"}}, Drawing::Direct},
        {"vgem beside a real GPU", {.render_node_drivers = {"vgem", "nouveau"}}, Drawing::Composited},
        {"Mesa forced to software", {.always_software = "1", .render_node_drivers = {"i915"}}, Drawing::Direct},
        {"Mesa's software switch off", {.always_software = "0", .render_node_drivers = {"i915"}}, Drawing::Composited},
        {"Mesa's switch with a word Mesa ignores",
         {.always_software = "maybe", .render_node_drivers = {"i915"}},
         Drawing::Composited},
        {"llvmpipe asked for", {.gallium_driver = "llvmpipe", .render_node_drivers = {"amdgpu"}}, Drawing::Direct},
        {"a hardware gallium driver asked for",
         {.gallium_driver = "radeonsi", .render_node_drivers = {"amdgpu"}},
         Drawing::Composited},
        {"override gpu without a GPU", {.override_value = "gpu"}, Drawing::Composited},
        {"override cpu on a GPU", {.override_value = "cpu", .render_node_drivers = {"i915"}}, Drawing::Direct},
        {"override gpu over Mesa's software switch",
         {.override_value = "gpu", .always_software = "1"},
         Drawing::Composited},
        {"an unknown override detects",
         {.override_value = "fast", .render_node_drivers = {"i915"}},
         Drawing::Composited},
        {"an empty override detects", {.override_value = "", .render_node_drivers = {}}, Drawing::Direct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell::choose_drawing(c.probe), c.expected);
    }
}

}  // namespace
