// The tray icon: a description of its menu, the events it delivers, and the live icon.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class Application;

struct TrayMenuItem {
    std::string id;
    std::string title;
};

// What the tray shows; the icon is always the app's own.
struct TrayDescription {
    std::vector<TrayMenuItem> menu;
};

struct TrayEvent {
    enum class Kind { MenuItemClick, LeftClick, RightClick, DoubleClick };
    Kind kind = Kind::MenuItemClick;
    std::string item_id;  // for MenuItemClick
};

using TrayHandler = std::function<void(Application&, const TrayEvent&)>;

// A tray icon on the desktop. create() returns null, after saying so once on stderr, when no
// indicator library can be loaded: the app then runs without a tray.
class Tray {
public:
    virtual ~Tray() = default;
    static std::unique_ptr<Tray> create(Application& app, const TrayDescription& description, TrayHandler handler);
    // What the tray host shows on hovering the icon (the indicator's title).
    virtual void set_tooltip(const std::string& text) = 0;
};

}  // namespace shell
