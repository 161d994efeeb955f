#include "shell/memory.h"

#include <malloc.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "util/guarded.h"

namespace shell {
namespace {

// An idle app's web process holds 100 to 170 MiB (bench/apps_memory.py), below the conservative
// threshold; a busy one that grows past it gives back caches before the system has to. Lower
// limits measured no lower for an idle app and would only make a busy one release sooner.
constexpr guint kWebLimitMib = 768;
// The network process holds a few MiB of its own; above that it is the in-memory side of the
// HTTP cache and connections, which it rebuilds cheaply.
constexpr guint kNetworkLimitMib = 128;

// Fractions of the limit; the engine's own default limit follows the machine's memory, which
// leaves an app's caches growing far beyond what it uses. No kill threshold: the engine
// would end the page, and the user's work with it.
MemoryPressureSettingsPtr limits(guint limit_mib, double conservative, double strict) {
    MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), limit_mib);
    // Each threshold must stay on its side of the other as it is set: the strict one goes first,
    // above the default conservative one, so a conservative one above the default strict fits.
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), strict);
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), conservative);
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
    return settings;
}

class HiddenRelease {
public:
    HiddenRelease(GtkWindow* window, WebKitWebContext* context) : context_(context), delay_(hidden_release_delay()) {
        g_signal_connect(window, "hide", G_CALLBACK(on_window_hide), this);
        g_signal_connect(window, "show", G_CALLBACK(on_window_show), this);
    }
    HiddenRelease(const HiddenRelease&) = delete;
    HiddenRelease& operator=(const HiddenRelease&) = delete;
    ~HiddenRelease() { cancel(); }

    static void destroy(gpointer self) { delete static_cast<HiddenRelease*>(self); }

private:
    void cancel() {
        if (timer_) g_source_remove(std::exchange(timer_, 0));
    }

    static void on_window_hide(GtkWidget*, gpointer self) noexcept {
        auto* release = static_cast<HiddenRelease*>(self);
        release->cancel();
        release->timer_ = g_timeout_add_seconds(static_cast<guint>(release->delay_.count()), on_timer, self);
    }

    static void on_window_show(GtkWidget*, gpointer self) noexcept { static_cast<HiddenRelease*>(self)->cancel(); }

    static gboolean on_timer(gpointer self) noexcept {
        auto* release = static_cast<HiddenRelease*>(self);
        release->timer_ = 0;
        util::guarded("giving back a hidden window's memory failed", [&] { release->release(); });
        return G_SOURCE_REMOVE;
    }

    void release() {
        // The memory cache of the web processes, with the back/forward cache's pages: the page on
        // show is neither, and a page left behind loads again when the user goes back to it.
        webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context_),
                                          WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
        malloc_trim(0);
    }

    WebKitWebContext* context_;
    std::chrono::seconds delay_;
    guint timer_ = 0;
};

// A whole number from the environment, or `fallback` when unset or not one up to `most`.
unsigned number_variable(const char* name, unsigned fallback, unsigned most) {
    const char* value = std::getenv(name);
    if (!value) return fallback;
    unsigned number = 0;
    const char* end = value + std::strlen(value);
    auto [last, error] = std::from_chars(value, end, number);
    if (error != std::errc{} || last != end || number > most) return fallback;
    return number;
}

}  // namespace

MemoryPressureSettingsPtr network_process_memory_limits() { return limits(kNetworkLimitMib, 0.5, 0.75); }

void set_network_process_memory_limits() {
    webkit_website_data_manager_set_memory_pressure_settings(network_process_memory_limits().get());
}

MemoryPressureSettingsPtr web_process_memory_limits() {
    // For measuring against other limits; 0 leaves the engine's own.
    const unsigned limit = number_variable("TRELLIN_WEB_MEMORY_LIMIT_MIB", kWebLimitMib, 1u << 20);
    return limit ? limits(limit, 0.33, 0.5) : nullptr;
}

std::chrono::seconds hidden_release_delay() {
    return std::chrono::seconds(number_variable("TRELLIN_HIDDEN_RELEASE_SECONDS", 60, 24 * 3600));
}

void release_memory_while_hidden(GtkWindow* window, WebKitWebContext* context) {
    g_object_set_data_full(G_OBJECT(window), "trellin-hidden-release", new HiddenRelease(window, context),
                           HiddenRelease::destroy);
}

}  // namespace shell
