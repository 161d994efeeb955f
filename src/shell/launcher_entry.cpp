// Docks listen to the signal from any sender and object; they match the entry by its URI.
#include "shell/launcher_entry.h"

#include "util/warning.h"

namespace shell {
namespace {

// Broadcasts an app's launcher count over D-Bus: the constructor fixes the app's URI and object
// path, and show_count sends the whole state under them, remembering no earlier count.
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

// The name is hashed because its dots may not appear in a D-Bus object path, while decimal digits
// may.
LauncherEntry::LauncherEntry(GDBusConnection* bus, const std::string& desktop_file)
    : bus_(retain(bus)),
      app_uri_("application://" + desktop_file),
      object_path_("/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(desktop_file.c_str()))) {}

// An empty count sends 0 with count-visible false, whereas a count of 0 stays visible.
void LauncherEntry::show_count(std::optional<long> count) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    g_autoptr(GError) error = nullptr;
    // g_variant_new consumes the builder, and the emit call takes the floating result, so neither
    // is freed here.
    if (!g_dbus_connection_emit_signal(bus_.get(), nullptr, object_path_.c_str(), kInterface, "Update",
                                       g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), &error))
        util::warn("showing the count on the dock failed", error ? error->message : "no bus");
}

}  // namespace shell
