// The window-state store: the file codec and the restore, track and save rules.
#include "app/window_state.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "app/identity.h"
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
    std::optional<bool> take_bool() {
        auto byte = take<std::uint8_t>();
        if (!byte || *byte > 1) return std::nullopt;
        return *byte == 1;
    }

private:
    std::string_view rest_;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. NUL is allowed.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        char32_t minimum;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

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

std::string errno_text(int error) { return std::generic_category().message(error); }

// A file descriptor that closes itself.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the failure, which a buffered write may only show here.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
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
    Reader in(bytes);
    auto count = in.take<std::uint64_t>();
    if (!count) return std::nullopt;
    WindowStateTable table;
    // The count is not trusted for anything but the loop: a huge one just runs out of bytes.
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto length = in.take<std::uint64_t>();
        if (!length) return std::nullopt;
        auto label = in.take_bytes(*length);
        if (!label || !is_utf8(*label)) return std::nullopt;
        auto state = take_record(in);
        if (!state) return std::nullopt;
        table.insert_or_assign(std::string(*label), *state);
    }
    return table;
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

StateWindow::Result<void> refresh_window_state(WindowState& state, StateWindow& window) {
    auto maximized = window.is_maximized();
    if (!maximized) return std::unexpected(maximized.error());
    state.maximized = *maximized;

    auto fullscreen = window.is_fullscreen();
    if (!fullscreen) return std::unexpected(fullscreen.error());
    state.fullscreen = *fullscreen;
    auto decorated = window.is_decorated();
    if (!decorated) return std::unexpected(decorated.error());
    state.decorated = *decorated;
    auto visible = window.is_visible();
    if (!visible) return std::unexpected(visible.error());
    state.visible = *visible;

    // A maximized window's size and place say nothing about where it goes when it leaves
    // that state, so they are kept from before.
    if (state.maximized) return {};

    auto scale = window.scale_factor();
    if (!scale) return std::unexpected(scale.error());
    auto size = window.inner_size();
    if (!size) return std::unexpected(size.error());
    const double factor = scale->value_or(1.0);
    const double width = size->width / factor;
    const double height = size->height / factor;
    // A window that is not yet mapped reports no size; storing it would shrink the next start.
    if (width > 0 && height > 0) {
        state.width = width;
        state.height = height;
    }

    auto position = window.outer_position();
    if (!position) return std::unexpected(position.error());
    if (*position) {
        state.x = (*position)->x;
        state.y = (*position)->y;
    }
    return {};
}

std::optional<std::filesystem::path> window_state_dir() {
    auto config = util::user_config_dir();
    if (!config) return std::nullopt;
    return *config / std::string(trellin::app_identity.app_id);
}

std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view bytes) {
    std::string temporary = file.string() + ".XXXXXX";
    // Unlike mkstemp, this creates the file 0666 less the umask, as the state file always was.
    OwnedFd fd(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() < 0) return std::unexpected("cannot create " + temporary + ": " + errno_text(errno));
    auto fail = [&](std::string what, int error) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(what + " " + temporary + ": " + errno_text(error));
    };

    while (!bytes.empty()) {
        ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The rename must not reach the disk before the bytes do, or a crash leaves an empty file.
    if (::fsync(fd.get()) != 0) return fail("cannot flush", errno);
    if (fd.close() != 0) return fail("cannot close", errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail("cannot rename", errno);
    return {};
}

WindowStateStore::WindowStateStore(std::optional<std::filesystem::path> dir) : dir_(std::move(dir)) {}

void WindowStateStore::load() {
    std::lock_guard lock(mutex_);
    table_.clear();
    if (!dir_) return;
    auto bytes = read_whole_file(*dir_ / window_state_file_name);
    if (!bytes) return;
    if (auto table = decode_window_states(*bytes)) table_ = std::move(*table);
}

void WindowStateStore::restore(StateWindow& window, std::span<const Monitor> monitors) {
    std::lock_guard lock(mutex_);
    const std::string label = window.label();

    // Each step asks the shell something; the first refusal skips all that follows.
    auto apply_saved = [&](const WindowState& saved) -> StateWindow::Result<void> {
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

        if (auto done = window.set_decorated(saved.decorated); !done) return done;
        if (size)
            if (auto done = window.set_inner_size(size->width, size->height); !done) return done;
        if (target)
            if (auto done = window.set_outer_position({placed.x, placed.y}); !done) return done;
        if (saved.maximized)
            if (auto done = window.maximize(); !done) return done;
        if (auto done = window.set_fullscreen(saved.fullscreen); !done) return done;
        if (saved.visible) {
            if (auto done = window.show(); !done) return done;
            if (auto done = window.focus(); !done) return done;
        }
        return {};
    };
    auto record_current = [&]() -> StateWindow::Result<void> {
        auto scale = window.scale_factor();
        if (!scale) return std::unexpected(scale.error());
        auto size = window.inner_size();
        if (!size) return std::unexpected(size.error());
        auto position = window.outer_position();
        if (!position) return std::unexpected(position.error());
        auto maximized = window.is_maximized();
        if (!maximized) return std::unexpected(maximized.error());
        auto visible = window.is_visible();
        if (!visible) return std::unexpected(visible.error());
        auto decorated = window.is_decorated();
        if (!decorated) return std::unexpected(decorated.error());
        auto fullscreen = window.is_fullscreen();
        if (!fullscreen) return std::unexpected(fullscreen.error());
        const double factor = scale->value_or(1.0);
        table_[label] = WindowState{
            .width = size->width / factor,
            .height = size->height / factor,
            .x = *position ? (*position)->x : kUnknownPosition,
            .y = *position ? (*position)->y : kUnknownPosition,
            .previous_x = *position ? 0 : kUnknownPosition,
            .previous_y = *position ? 0 : kUnknownPosition,
            .maximized = *maximized,
            .visible = *visible,
            .decorated = *decorated,
            .fullscreen = *fullscreen,
        };
        if (auto done = window.show(); !done) return done;
        return window.focus();
    };

    auto found = table_.find(label);
    if (found != table_.end() && !found->second.is_default())
        (void)apply_saved(found->second);
    else
        (void)record_current();
    table_.try_emplace(label);
}

void WindowStateStore::track_move(std::string_view label, PhysicalPoint new_position) {
    std::lock_guard lock(mutex_);
    auto found = table_.find(label);
    if (found == table_.end()) return;
    WindowState& state = found->second;
    state.previous_x = std::exchange(state.x, new_position.x);
    state.previous_y = std::exchange(state.y, new_position.y);
}

void WindowStateStore::track_close_request(StateWindow& window) {
    std::lock_guard lock(mutex_);
    auto found = table_.find(window.label());
    if (found == table_.end()) return;
    (void)refresh_window_state(found->second, window);
}

std::expected<void, std::string> WindowStateStore::save(const WindowLookup& find_window) {
    if (!dir_) return {};
    std::lock_guard lock(mutex_);
    for (auto& [label, state] : table_) {
        if (StateWindow* window = find_window(label)) {
            if (auto refreshed = refresh_window_state(state, *window); !refreshed)
                return std::unexpected(refreshed.error());
        }
    }
    std::error_code error;
    std::filesystem::create_directories(*dir_, error);
    if (error) return std::unexpected("cannot create " + dir_->string() + ": " + error.message());
    return replace_file(*dir_ / window_state_file_name, encode_window_states(table_));
}

WindowStateTable WindowStateStore::table() const {
    std::lock_guard lock(mutex_);
    return table_;
}

}  // namespace app
