// The count on the app's launcher in the dock: the com.canonical.Unity.LauncherEntry signal that
// Ubuntu's dock, Dash to Dock and KDE Plasma's task manager read, for the app's desktop entry.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "shell/gobject.h"

namespace shell {

class LauncherEntry {
public:
    // desktop_file: the desktop entry's file name, "org.example.Notes.desktop".
    LauncherEntry(GDBusConnection* bus, const std::string& desktop_file);

    // Sends the count, or that none is shown.
    void show_count(std::optional<long> count);

private:
    GPtr<GDBusConnection> bus_;
    std::string app_uri_;
    std::string object_path_;
};

}  // namespace shell
