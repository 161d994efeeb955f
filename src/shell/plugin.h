// Hooks through which a plug-in follows the application and its windows.
#pragma once

namespace shell {

class Application;
class Window;

struct WindowEvent {
    enum class Kind { CloseRequested, Moved, Resized, Focused, Destroyed };
    Kind kind;
    int x = 0, y = 0;  // outer position in physical pixels, for Moved (once the window is mapped)
};

class Plugin {
public:
    virtual ~Plugin() = default;
    // Once, before the set-up step runs.
    virtual void initialize(Application&) {}
    // While a window is being built, before the set-up step shows it.
    virtual void window_created(Window&) {}
    // Every event of every window, on the main thread, before the app's own handler.
    virtual void window_event(Window&, const WindowEvent&) {}
    // Once, after the main loop has ended.
    virtual void exit(Application&) {}
};

}  // namespace shell
