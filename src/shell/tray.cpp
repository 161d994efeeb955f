// The tray icon through Ayatana AppIndicator or AppIndicator 3, loaded at run time.
#include "shell/tray.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/gobject.h"
#include "util/guarded.h"
#include "util/shared_library.h"

namespace shell {

namespace {

// Our own declarations of the few AppIndicator functions we use; both libraries share them.
// The indicator is a GObject, which is all we need to know of its type.
using AppIndicator = GObject;
constexpr int app_indicator_category_application_status = 0;
constexpr int app_indicator_status_active = 1;

struct IndicatorLibrary {
    AppIndicator* (*create)(const gchar* id, const gchar* icon_name, int category);
    void (*set_status)(AppIndicator*, int status);
    void (*set_menu)(AppIndicator*, GtkMenu*);
    void (*set_icon_theme_path)(AppIndicator*, const gchar* path);
    void (*set_title)(AppIndicator*, const gchar* title);
};

std::optional<IndicatorLibrary> open_indicator_library() {
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
        // Never closed: the library registers GObject types, which cannot be unloaded.
        void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!library) continue;
        IndicatorLibrary found{};
        if (util::find_symbol(library, "app_indicator_new", found.create) &&
            util::find_symbol(library, "app_indicator_set_status", found.set_status) &&
            util::find_symbol(library, "app_indicator_set_menu", found.set_menu) &&
            util::find_symbol(library, "app_indicator_set_icon_theme_path", found.set_icon_theme_path) &&
            util::find_symbol(library, "app_indicator_set_title", found.set_title))
            return found;
    }
    return std::nullopt;
}

// Loaded once per process; the answer does not change while it runs.
const IndicatorLibrary* indicator_library() {
    static const std::optional<IndicatorLibrary> library = open_indicator_library();
    return library ? &*library : nullptr;
}

// The indicator service reads the icon from a file, so the embedded picture is written out:
// under the runtime directory, which only the user can read, or else the cache directory.
std::optional<std::filesystem::path> write_icon_file(const std::string& app_id) {
    const char* runtime = g_get_user_runtime_dir();  // falls back to the cache directory itself
    std::filesystem::path dir = std::filesystem::path(runtime ? runtime : g_get_user_cache_dir()) / app_id;
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return std::nullopt;
    std::filesystem::path file = dir / "tray-icon.png";
    // Written as embedded: a picture rendered at build time needs no encoding at start-up.
    const auto png = app_icon_data().tray_png;
    if (png.empty()) return std::nullopt;
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(png.data()), static_cast<gssize>(png.size()),
                             &error)) {
        util::warn("writing the tray icon failed", error ? error->message : "unknown error");
        return std::nullopt;
    }
    return file;
}

class IndicatorTray final : public Tray {
public:
    IndicatorTray(Application& app, const IndicatorLibrary& library, const TrayDescription& description,
                  TrayHandler handler)
        : app_(app), library_(library), handler_(std::move(handler)) {
        const std::string& app_id = app.settings().app_id;
        auto icon = write_icon_file(app_id);
        // The icon is named by its file's stem and found in the theme path set below.
        indicator_ = adopt(library.create(app_id.c_str(), icon ? "tray-icon" : "application-x-executable",
                                          app_indicator_category_application_status));
        if (icon) library.set_icon_theme_path(indicator_.get(), icon->parent_path().c_str());
        library.set_title(indicator_.get(), app.settings().product_name.c_str());

        menu_ = adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
        entries_.reserve(description.menu.size());
        for (const TrayMenuItem& item : description.menu) {
            GtkWidget* widget = gtk_menu_item_new_with_label(item.title.c_str());
            auto& entry = entries_.emplace_back(std::make_unique<Entry>(Entry{this, item.id, widget}));
            g_signal_connect(widget, "activate", G_CALLBACK(on_menu_item_activate), entry.get());
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
        }
        gtk_widget_show_all(GTK_WIDGET(menu_.get()));
        library.set_menu(indicator_.get(), menu_.get());
        library.set_status(indicator_.get(), app_indicator_status_active);
    }

    IndicatorTray(const IndicatorTray&) = delete;
    IndicatorTray& operator=(const IndicatorTray&) = delete;

    ~IndicatorTray() override {
        // The menu may outlive us inside the indicator; it must not call back into a dead tray.
        for (const auto& entry : entries_) g_signal_handlers_disconnect_by_data(entry->widget, entry.get());
    }

    void set_tooltip(const std::string& text) override { library_.set_title(indicator_.get(), text.c_str()); }

private:
    struct Entry {
        IndicatorTray* tray;
        std::string item_id;
        GtkWidget* widget;  // owned by the menu
    };

    static void on_menu_item_activate(GtkMenuItem*, gpointer data) noexcept {
        auto* entry = static_cast<Entry*>(data);
        util::guarded("the tray's menu item \"" + entry->item_id + "\" failed", [entry] {
            entry->tray->handler_(entry->tray->app_,
                                  TrayEvent{.kind = TrayEvent::Kind::MenuItemClick, .item_id = entry->item_id});
        });
    }

    Application& app_;
    const IndicatorLibrary& library_;
    TrayHandler handler_;
    std::vector<std::unique_ptr<Entry>> entries_;
    GPtr<GtkMenu> menu_;
    GPtr<AppIndicator> indicator_;  // released before the menu it shows
};

}  // namespace

std::unique_ptr<Tray> Tray::create(Application& app, const TrayDescription& description, TrayHandler handler) {
    const IndicatorLibrary* library = indicator_library();
    if (!library) {
        util::warn("no tray icon", "neither libayatana-appindicator3.so.1 nor libappindicator3.so.1 could be loaded");
        return nullptr;
    }
    return std::make_unique<IndicatorTray>(app, *library, description, std::move(handler));
}

}  // namespace shell
