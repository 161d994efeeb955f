// The window-state store: records of window geometry and flags, their file, and the rules that
// restore, track and save them. Free of GTK: windows and monitors are reached through StateWindow.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/contract.h"

namespace app {

// One window's remembered state, fields in file order.
struct WindowState {
    double width = 0;  // inner size in logical pixels, as last seen while not maximized
    double height = 0;
    std::int32_t x = 0;  // outer top-left corner in physical pixels
    std::int32_t y = 0;
    std::int32_t previous_x = 0;  // x and y before the latest move: where a maximized window
    std::int32_t previous_y = 0;  // goes back to when it leaves the maximized state
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowState&) const = default;
    // The default record stands for "nothing saved".
    bool is_default() const { return *this == WindowState{}; }
};

// The x and y of a record whose window never had a place that could be read (a Wayland
// session): no monitor holds it, so the next session that can place windows leaves the
// placing to the window manager.
inline constexpr std::int32_t kUnknownPosition = INT32_MIN;

using WindowStateTable = std::map<std::string, WindowState, std::less<>>;

struct PhysicalSize {
    double width = 0;
    double height = 0;
};
struct PhysicalPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The state file's bytes: a little-endian count, then per record a length-prefixed label and
// the fields. 56 bytes for one record labelled "nimb".
std::string encode_window_states(const WindowStateTable& table);
// Nothing when the bytes are short, a label is not UTF-8 or a boolean byte is neither 0 nor 1.
// Bytes after the last record are ignored; of two records with one label the later one wins.
std::optional<WindowStateTable> decode_window_states(std::string_view bytes);
// What decode_window_states reads, and whether the file is damaged: it does not read, or bytes
// follow the last record (the writer never leaves any).
struct WindowStateFile {
    std::optional<WindowStateTable> table;
    bool damaged = false;
};
WindowStateFile read_window_state_file(std::string_view bytes);

// A monitor's rectangle in physical pixels, and its scale factor.
struct Monitor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 1.0;
    // The part of it that windows may cover (without panels and docks), in physical pixels;
    // zero when the desktop names none, and then the whole monitor counts.
    std::int32_t work_width = 0;
    std::int32_t work_height = 0;
};

// The largest inner size a restored window may take, in logical pixels, when no monitor is known.
inline constexpr double max_restored_size = 16384;

// The inner size, in logical pixels, that restore gives a window whose record is `saved`, when
// it goes to `monitor` (none when no monitor is known): the saved size cut to the monitor's work
// area. Nothing when the saved size is no usable size (below one pixel, NaN or infinite): the
// window keeps the size it was built with.
std::optional<PhysicalSize> restored_size(const WindowState& saved, const Monitor* monitor);

// Whether the saved rectangle has a corner on the monitor: its size is cut to whole logical
// pixels, scaled to the monitor and cut again; the left and top edges belong to the monitor,
// the right and bottom edges do not.
bool touches_monitor(const WindowState& state, const Monitor& monitor);

// A live window as the store sees it.
class StateWindow {
public:
    virtual ~StateWindow() = default;
    virtual std::string label() const = 0;

    virtual bool is_maximized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_visible() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    // Nothing when the session keeps window positions to itself (Wayland).
    virtual std::optional<PhysicalPoint> outer_position() const = 0;
    // The scale factor of the monitor the window is on; nothing when the shell knows none.
    virtual std::optional<double> scale_factor() const = 0;

    virtual void set_decorated(bool decorated) = 0;
    virtual void set_inner_size(double logical_width, double logical_height) = 0;
    virtual void set_outer_position(PhysicalPoint position) = 0;
    virtual void maximize() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
};

// Brings a record up to date from its live window. A maximized window keeps the recorded size
// and place; a window without a readable position keeps the recorded one, for the next session
// that has positions.
void refresh_window_state(WindowState& state, const StateWindow& window);

// "<config dir>/<app id>": where the state file lives. Nothing when no configuration
// directory can be found.
std::optional<std::filesystem::path> window_state_dir();
inline constexpr std::string_view window_state_file_name = contract::kWindowStateFile;

// The table and the rules around it. Every method takes the table's lock for its duration.
class WindowStateStore {
public:
    // Finds the live window of a label, or null when that window no longer exists.
    using WindowLookup = std::function<StateWindow*(std::string_view label)>;

    // `dir` is the directory of the state file; without one nothing is read or written.
    explicit WindowStateStore(std::optional<std::filesystem::path> dir);

    // Fills the table from the state file; a missing or malformed file gives an empty table. A
    // damaged file is moved aside, with a warning that names where it went.
    void load();
    // Applies the window's saved record, or records the window as it is when nothing is saved;
    // either way the table then has an entry for the label.
    // The saved place is used only when it touches one of the monitors, so a session without
    // global positions passes none and gets the size and flags alone.
    void restore(StateWindow& window, std::span<const Monitor> monitors);
    void track_move(std::string_view label, PhysicalPoint new_position);
    void track_close_request(const StateWindow& window);
    // Refreshes the record of every label whose window still exists, then writes the file.
    // Success without writing when there is no directory.
    std::expected<void, std::string> save(const WindowLookup& find_window);

    WindowStateTable table() const;

private:
    std::optional<std::filesystem::path> dir_;
    mutable std::mutex mutex_;
    WindowStateTable table_;
};

}  // namespace app
