// The engine's memory-pressure settings take each threshold only on its side of the other, and
// refuse one that is not with a critical message and the old value: the limits must come out as
// written, without a message.
#include <gtest/gtest.h>

#include <vector>

#include "shell/memory.h"

namespace {

int criticals = 0;

void count_criticals(const gchar*, GLogLevelFlags level, const gchar*, gpointer) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) ++criticals;
}

TEST(MemoryLimitsTest, TheThresholdsAreTheOnesWritten) {
    struct Case {
        const char* name;
        shell::MemoryPressureSettingsPtr (*make)();
        guint limit_mib;
        double conservative, strict;
    };
    const std::vector<Case> cases{
        {"web", shell::web_process_memory_limits, 768, 0.33, 0.5},
        {"network", shell::network_process_memory_limits, 128, 0.5, 0.75},
    };
    const guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_MASK, count_criticals, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        criticals = 0;
        const auto settings = c.make();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(criticals, 0);
        EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(settings.get()), c.limit_mib);
        EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(settings.get()), c.conservative);
        EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(settings.get()), c.strict);
    }
    g_log_remove_handler(nullptr, handler);
}

}  // namespace
