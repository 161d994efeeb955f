// The window-state store: the file codec and the restore, track and save rules.
#include "app/window_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "app/identity.h"
#include "util/damaged_file.h"
#include "util/data_file.h"
#include "util/replace_file.h"
#include "util/utf8.h"
#include "util/warning.h"
#include "util/xdg.h"

namespace app {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the state file is little-endian and is written with the host's byte order");

template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads fixed-size fields from the front of the bytes; once a read runs short, every later
// read fails too.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    template <class T>
    std::optional<T> take() {
        if (rest_.size() < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return value;
    }
    std::optional<std::string_view> take_bytes(std::uint64_t count) {
        if (rest_.size() < count) return std::nullopt;
        auto bytes = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return bytes;
    }
    bool at_end() const { return rest_.empty(); }
    std::optional<bool> take_bool() {
        auto byte = take<std::uint8_t>();
        if (!byte || *byte > 1) return std::nullopt;
        return *byte == 1;
    }

private:
    std::string_view rest_;
};

std::optional<WindowState> take_record(Reader& in) {
    WindowState state;
    auto width = in.take<double>();
    auto height = in.take<double>();
    auto x = in.take<std::int32_t>();
    auto y = in.take<std::int32_t>();
    auto previous_x = in.take<std::int32_t>();
    auto previous_y = in.take<std::int32_t>();
    auto maximized = in.take_bool();
    auto visible = in.take_bool();
    auto decorated = in.take_bool();
    auto fullscreen = in.take_bool();
    if (!fullscreen || !decorated || !visible || !maximized || !previous_y || !previous_x || !y || !x || !height ||
        !width)
        return std::nullopt;
    return WindowState{*width,      *height,    *x,       *y,         *previous_x,
                       *previous_y, *maximized, *visible, *decorated, *fullscreen};
}

// A whole number of pixels, cut towards zero; values beyond the range saturate instead of
// being undefined.
std::int64_t cut(double value) {
    if (std::isnan(value)) return 0;
    constexpr double limit = 1e15;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -limit, limit));
}

// What a live window shows now, its inner size in logical pixels.
struct LiveWindow {
    bool maximized;
    bool visible;
    bool decorated;
    bool fullscreen;
    double width;
    double height;
    std::optional<PhysicalPoint> position;
};

LiveWindow read_live_window(const StateWindow& window) {
    const double factor = window.scale_factor().value_or(1.0);
    const PhysicalSize size = window.inner_size();
    return LiveWindow{.maximized = window.is_maximized(),
                      .visible = window.is_visible(),
                      .decorated = window.is_decorated(),
                      .fullscreen = window.is_fullscreen(),
                      .width = size.width / factor,
                      .height = size.height / factor,
                      .position = window.outer_position()};
}

std::optional<WindowStateTable> take_table(Reader& in) {
    auto count = in.take<std::uint64_t>();
    if (!count) return std::nullopt;
    WindowStateTable table;
    // The count is not trusted for anything but the loop: a huge one just runs out of bytes.
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto length = in.take<std::uint64_t>();
        if (!length) return std::nullopt;
        auto label = in.take_bytes(*length);
        if (!label || !util::is_utf8(*label)) return std::nullopt;
        auto state = take_record(in);
        if (!state) return std::nullopt;
        table.insert_or_assign(std::string(*label), *state);
    }
    return table;
}

}  // namespace

std::string encode_window_states(const WindowStateTable& table) {
    std::string out;
    put<std::uint64_t>(out, table.size());
    for (const auto& [label, state] : table) {
        put<std::uint64_t>(out, label.size());
        out += label;
        put(out, state.width);
        put(out, state.height);
        put(out, state.x);
        put(out, state.y);
        put(out, state.previous_x);
        put(out, state.previous_y);
        for (bool flag : {state.maximized, state.visible, state.decorated, state.fullscreen})
            put<std::uint8_t>(out, flag ? 1 : 0);
    }
    return out;
}

std::optional<WindowStateTable> decode_window_states(std::string_view bytes) {
    return read_window_state_file(bytes).table;
}

WindowStateFile read_window_state_file(std::string_view bytes) {
    Reader in(bytes);
    auto table = take_table(in);
    // The writer stops after the last record: anything more is damage, such as a zero-filled tail.
    const bool damaged = !table || !in.at_end();
    return {std::move(table), damaged};
}

bool touches_monitor(const WindowState& state, const Monitor& monitor) {
    const std::int64_t width = cut(static_cast<double>(cut(state.width)) * monitor.scale);
    const std::int64_t height = cut(static_cast<double>(cut(state.height)) * monitor.scale);
    const std::int64_t left = state.x, top = state.y;
    const std::int64_t right = left + width, bottom = top + height;
    auto inside = [&](std::int64_t px, std::int64_t py) {
        return px >= monitor.x && px < std::int64_t{monitor.x} + monitor.width && py >= monitor.y &&
               py < std::int64_t{monitor.y} + monitor.height;
    };
    return inside(left, top) || inside(right, top) || inside(left, bottom) || inside(right, bottom);
}

std::optional<PhysicalSize> restored_size(const WindowState& saved, const Monitor* monitor) {
    // Written this way round, a NaN fails the test as well.
    if (!(saved.width >= 1 && saved.height >= 1) || !std::isfinite(saved.width) || !std::isfinite(saved.height))
        return std::nullopt;
    double width_limit = max_restored_size, height_limit = max_restored_size;
    if (monitor && monitor->scale > 0) {
        const double area_width = monitor->work_width > 0 ? monitor->work_width : monitor->width;
        const double area_height = monitor->work_height > 0 ? monitor->work_height : monitor->height;
        if (area_width >= 1 && area_height >= 1) {
            width_limit = std::min(width_limit, std::max(1.0, std::floor(area_width / monitor->scale)));
            height_limit = std::min(height_limit, std::max(1.0, std::floor(area_height / monitor->scale)));
        }
    }
    return PhysicalSize{std::min(saved.width, width_limit), std::min(saved.height, height_limit)};
}

void refresh_window_state(WindowState& state, const StateWindow& window) {
    const LiveWindow live = read_live_window(window);
    state.maximized = live.maximized;
    state.fullscreen = live.fullscreen;
    state.decorated = live.decorated;
    state.visible = live.visible;

    // A maximized window's size and place say nothing about where it goes when it leaves
    // that state, so they are kept from before.
    if (live.maximized) return;

    // A window that is not yet mapped reports no size; storing it would shrink the next start.
    if (live.width > 0 && live.height > 0) {
        state.width = live.width;
        state.height = live.height;
    }
    if (live.position) {
        state.x = live.position->x;
        state.y = live.position->y;
    }
}

std::optional<std::filesystem::path> window_state_dir() {
    auto config = util::user_config_dir();
    if (!config) return std::nullopt;
    return *config / std::string(trellin::app_identity.app_id);
}

WindowStateStore::WindowStateStore(std::optional<std::filesystem::path> dir) : dir_(std::move(dir)) {}

void WindowStateStore::load() {
    std::lock_guard lock(mutex_);
    table_.clear();
    if (!dir_) return;
    const auto file = *dir_ / window_state_file_name;
    auto bytes = util::read_data_file(*dir_, window_state_file_name, util::kWindowStateFileKind);
    if (!bytes) return;
    auto read = read_window_state_file(*bytes);
    if (read.table) table_ = std::move(*read.table);
    if (!read.damaged) return;
    // Saving at the end would replace the only copy of what the file held.
    auto kept = util::move_damaged_file_aside(file);
    if (!kept) return util::warn("the window-state file " + file.string() + " is damaged", kept.error());
    const std::string outcome = table_.empty() ? "the windows start at their first size and place"
                                               : "its " + std::to_string(table_.size()) + " readable records are used";
    util::warn("the window-state file " + file.string() + " was damaged",
               outcome + "; the damaged original is kept as " + kept->string());
}

void WindowStateStore::restore(StateWindow& window, std::span<const Monitor> monitors) {
    std::lock_guard lock(mutex_);
    const std::string label = window.label();

    auto found = table_.find(label);
    if (found == table_.end() || found->second.is_default()) {
        // Nothing saved: the window is recorded as it was built.
        const LiveWindow live = read_live_window(window);
        table_[label] = WindowState{
            .width = live.width,
            .height = live.height,
            .x = live.position ? live.position->x : kUnknownPosition,
            .y = live.position ? live.position->y : kUnknownPosition,
            .previous_x = live.position ? 0 : kUnknownPosition,
            .previous_y = live.position ? 0 : kUnknownPosition,
            .maximized = live.maximized,
            .visible = live.visible,
            .decorated = live.decorated,
            .fullscreen = live.fullscreen,
        };
        window.show();
        window.focus();
        return;
    }

    const WindowState& saved = found->second;
    // A maximized window is put where it was before it was maximized, so that leaving the
    // maximized state brings it back there. The place is taken only when the window, at its
    // restored size, has a corner on a monitor that is still attached.
    WindowState placed = saved;
    if (saved.maximized) placed.x = saved.previous_x, placed.y = saved.previous_y;
    const Monitor* target = nullptr;
    // A place never seen (a session without global positions) is the desktop's to choose.
    const bool place_known = placed.x != kUnknownPosition && placed.y != kUnknownPosition;
    for (const Monitor& monitor : monitors) {
        if (place_known && touches_monitor(placed, monitor)) {
            target = &monitor;
            break;
        }
    }
    // The size is cut to the monitor the window goes to, or to the first one when the
    // desktop chooses the place.
    const Monitor* size_monitor = target ? target : (monitors.empty() ? nullptr : &monitors.front());
    const auto size = restored_size(saved, size_monitor);
    if (target && size) {
        placed.width = size->width;
        placed.height = size->height;
        if (!touches_monitor(placed, *target)) target = nullptr;
    }

    window.set_decorated(saved.decorated);
    if (size) window.set_inner_size(size->width, size->height);
    if (target) window.set_outer_position({placed.x, placed.y});
    if (saved.maximized) window.maximize();
    window.set_fullscreen(saved.fullscreen);
    if (saved.visible) {
        window.show();
        window.focus();
    }
}

void WindowStateStore::track_move(std::string_view label, PhysicalPoint new_position) {
    std::lock_guard lock(mutex_);
    auto found = table_.find(label);
    if (found == table_.end()) return;
    WindowState& state = found->second;
    state.previous_x = std::exchange(state.x, new_position.x);
    state.previous_y = std::exchange(state.y, new_position.y);
}

void WindowStateStore::track_close_request(const StateWindow& window) {
    std::lock_guard lock(mutex_);
    auto found = table_.find(window.label());
    if (found != table_.end()) refresh_window_state(found->second, window);
}

std::expected<void, std::string> WindowStateStore::save(const WindowLookup& find_window) {
    if (!dir_) return {};
    std::lock_guard lock(mutex_);
    for (auto& [label, state] : table_)
        if (const StateWindow* window = find_window(label)) refresh_window_state(state, *window);
    std::error_code error;
    std::filesystem::create_directories(*dir_, error);
    if (error) return std::unexpected("cannot create " + dir_->string() + ": " + error.message());
    return util::replace_file(*dir_ / window_state_file_name, encode_window_states(table_));
}

WindowStateTable WindowStateStore::table() const {
    std::lock_guard lock(mutex_);
    return table_;
}

}  // namespace app
