// What the app does to hold less memory: the engine's memory-pressure limits for its processes,
// and giving back what a window hidden for a while no longer needs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

namespace shell {

struct MemoryPressureSettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const noexcept {
        webkit_memory_pressure_settings_free(settings);
    }
};
using MemoryPressureSettingsPtr = std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// The memory-pressure limits of the web processes, as the context's construct property takes
// them; null for the engine's own.
MemoryPressureSettingsPtr web_process_memory_limits();

// The memory-pressure limits of the network process, and setting them: the engine takes them
// only before the first website data manager exists.
MemoryPressureSettingsPtr network_process_memory_limits();
void set_network_process_memory_limits();

// How long a window stays hidden before its memory is given back: TRELLIN_HIDDEN_RELEASE_SECONDS
// when set to a whole number of seconds, else a minute.
std::chrono::seconds hidden_release_delay();

// Once `window` has been hidden for hidden_release_delay(), asks the engine to drop what it can
// rebuild (the memory cache, the pages kept for going back) and returns the freed heap of this
// process to the system. The page on show is untouched: no reload, no state lost. Lives as long
// as the window.
void release_memory_while_hidden(GtkWindow* window, WebKitWebContext* context);

}  // namespace shell
