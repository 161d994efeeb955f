// The window-state store: its file format, and the restore, refresh and save rules.
#include "app/window_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using app::PhysicalPoint;
using app::WindowState;
using app::WindowStateTable;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests take the window-state store from its bytes up to whole sessions. First the codec is
// checked against bytes built by hand, then the test of whether a saved rectangle touches a
// monitor, which restore relies on. The restore and refresh tests use a fake window that logs
// requests, and compare that log and the store's table. The last group saves and loads real files
// in a temporary directory. This record is the shared starting point; many of its values differ
// from the fake window's, so a mix-up between saved and live state shows.
const WindowState saved_state{.width = 1024.75,
                              .height = 700.5,
                              .x = -12,
                              .y = 40,
                              .previous_x = 300,
                              .previous_y = 200,
                              .maximized = false,
                              .visible = true,
                              .decorated = false,
                              .fullscreen = true};

// The bytes of the file, written out by hand from the format rather than by the encoder.
std::string le_u64(std::uint64_t v) {
    std::string out;
    // Lowest byte first, whatever the byte order of the machine: 1 becomes 01 followed by seven
    // zero bytes.
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
std::string le_i32(std::int32_t v) {
    // Shifting the unsigned form keeps the two's-complement bits of a negative number: -12 is
    // 0xFFFFFFF4 and is written F4 FF FF FF.
    auto u = static_cast<std::uint32_t>(v);
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
    return out;
}
// The double is stored as its bit pattern, so even a NaN or an infinity can be written into a test
// file.
std::string le_f64(double v) { return le_u64(std::bit_cast<std::uint64_t>(v)); }
std::string record_bytes(std::string_view label, const WindowState& s) {
    // A record is the label's length in 8 bytes, the label, two doubles, four 32-bit numbers and
    // four flags of one byte. Without the length and the label that makes 16 + 16 + 4 = 36 bytes.
    return le_u64(label.size()) + std::string(label) + le_f64(s.width) + le_f64(s.height) + le_i32(s.x) + le_i32(s.y) +
           le_i32(s.previous_x) + le_i32(s.previous_y) + char(s.maximized) + char(s.visible) + char(s.decorated) +
           char(s.fullscreen);
}

// ---- codec -------------------------------------------------------------------------------

TEST(WindowStateTest, OneWindowIsTheFiftySixByteFile) {
    // The size is 8 for the count, 8 for the label's length, 4 for "nimb" and 36 for the fields:
    // 56.
    const std::string bytes = app::encode_window_states({{"nimb", saved_state}});
    EXPECT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes, le_u64(1) + record_bytes("nimb", saved_state));
}

TEST(WindowStateTest, TableSurvivesARoundTripWithEveryLabel) {
    // Chosen for the edges: both ends of the 32-bit range, an empty label, a label with multi-byte
    // characters, a record of defaults, and 0.1, which has no exact binary form and returns equal
    // only if its bits are kept.
    const WindowStateTable table{
        {"nimb", saved_state},
        {"other",
         WindowState{.width = 1, .height = 2, .x = INT32_MIN, .y = INT32_MAX, .maximized = true, .visible = false}},
        {"", WindowState{}},
        {"fenêtre ✓", WindowState{.width = 0.1}},
    };
    auto decoded = app::decode_window_states(app::encode_window_states(table));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, table);
}

TEST(WindowStateTest, EmptyTableIsACountOfZero) {
    EXPECT_EQ(app::encode_window_states({}), le_u64(0));
    auto decoded = app::decode_window_states(le_u64(0));
    ASSERT_TRUE(decoded);
    EXPECT_THAT(*decoded, IsEmpty());
}

TEST(WindowStateTest, LaterRecordOfALabelWins) {
    WindowState later = saved_state;
    later.x = 999;
    // The count says 3 because it counts records, not labels. The table then has two entries, and
    // "nimb" holds the x of 999 from the last record.
    const std::string bytes = le_u64(3) + record_bytes("nimb", saved_state) + record_bytes("other", WindowState{}) +
                              record_bytes("nimb", later);
    auto decoded = app::decode_window_states(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 2u);
    EXPECT_EQ(decoded->at("nimb"), later);
}

TEST(WindowStateTest, BytesAfterTheLastRecordAreIgnored) {
    auto decoded = app::decode_window_states(le_u64(1) + record_bytes("nimb", saved_state) + "\x02junk");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at("nimb"), saved_state);
}

TEST(WindowStateTest, EveryShortFileIsRejected) {
    // The file is 8 + 48 + 49 = 105 bytes, and each shorter length is tried. At 56 bytes the first
    // record is complete, but the count of 2 still makes the file short, so no partial table may
    // come back.
    const std::string whole = le_u64(2) + record_bytes("nimb", saved_state) + record_bytes("other", WindowState{});
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        EXPECT_FALSE(app::decode_window_states(std::string_view(whole).substr(0, length)));
    }
}

TEST(WindowStateTest, MalformedFilesAreRejected) {
    const std::string good = le_u64(1) + record_bytes("nimb", saved_state);
    // The offset of the first flag: count, label length, label and fields, less the four flags at
    // the end, which is 52. The flags are bytes 52 to 55.
    const std::size_t first_flag = 8 + 8 + 4 + 36 - 4;
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (std::size_t flag = 0; flag < 4; ++flag) {
        // A flag byte may be 0 or 1. 2 is the smallest value beyond that and 0xFF the largest.
        for (unsigned char bad : {2, 0xFF}) {
            std::string bytes = good;
            bytes[first_flag + flag] = static_cast<char>(bad);
            cases.push_back({"flag " + std::to_string(flag) + " = " + std::to_string(bad), bytes});
        }
    }
    for (std::string label : {std::string("\xFF"), std::string("\xC0\x80"),  // overlong NUL
                              std::string("\xED\xA0\x80"),                   // surrogate
                              std::string("\xF4\x90\x80\x80"),               // past U+10FFFF
                              std::string("ab\xE2\x82")})                    // cut sequence
        cases.push_back({"label not UTF-8", le_u64(1) + record_bytes(label, saved_state)});
    // A length of UINT64_MAX would wrap if it were added to an offset: 16 plus it gives 15, which
    // looks like a place inside the file. It has to be compared with the bytes that are left.
    cases.push_back({"label length beyond the file", le_u64(1) + le_u64(UINT64_MAX) + record_bytes("", saved_state)});
    // The count is replaced while one record follows. A decoder that reserved memory for the count
    // before reading would fail on the allocation instead of returning a refusal.
    cases.push_back({"more records counted than present", le_u64(UINT64_MAX) + good.substr(8)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(app::decode_window_states(c.bytes));
    }
}

// ---- monitors ----------------------------------------------------------------------------

TEST(WindowStateTest, SavedRectangleTouchesAMonitorByItsCorners) {
    const app::Monitor monitor{.x = 0, .y = 0, .width = 1920, .height = 1080, .scale = 1};
    struct Case {
        const char* name;
        WindowState state;
        app::Monitor monitor;
        bool touches;
    };
    // The left and top edges belong to the monitor, the right and bottom ones do not: x = 0
    // touches, x = 1920 misses. The far corner is position plus size, so -100 + 100 = 0 touches
    // and -101 + 100 = -1 misses. A window that covers the whole monitor misses too, since its
    // corners (-10, -10) and (3990, 3990) both lie outside.
    const Case cases[] = {
        {"inside", {.width = 800, .height = 600, .x = 100, .y = 100}, monitor, true},
        {"top-left corner on the left/top edge", {.width = 10, .height = 10, .x = 0, .y = 0}, monitor, true},
        {"only the bottom-right corner inside", {.width = 100, .height = 100, .x = -99, .y = -99}, monitor, true},
        {"bottom-right corner exactly on the origin",
         {.width = 100, .height = 100, .x = -100, .y = -100},
         monitor,
         true},
        {"top-left on the right edge", {.width = 10, .height = 10, .x = 1920, .y = 0}, monitor, false},
        {"top-left on the bottom edge", {.width = 10, .height = 10, .x = 0, .y = 1080}, monitor, false},
        {"wholly left of it", {.width = 100, .height = 100, .x = -101, .y = 0}, monitor, false},
        // 100.9 is cut to 100 before scaling: the right edge then lies at -1.
        {"fraction of the size cut off", {.width = 100.9, .height = 10, .x = -101, .y = 5}, monitor, false},
        {"covers the monitor with no corner inside",
         {.width = 4000, .height = 4000, .x = -10, .y = -10},
         monitor,
         false},
        {"second monitor to the right",
         {.width = 10, .height = 10, .x = 2000, .y = 10},
         {.x = 1920, .y = 0, .width = 1280, .height = 1024, .scale = 1},
         true},
        // At scale 2 the 60-pixel-wide window reaches 120 physical pixels: into the monitor.
        {"size scaled by the monitor",
         {.width = 60.7, .height = 10, .x = 1810, .y = 0},
         {.x = 1920, .y = 0, .width = 2560, .height = 1440, .scale = 2},
         true},
        {"same size unscaled misses",
         {.width = 60.7, .height = 10, .x = 1810, .y = 0},
         {.x = 1920, .y = 0, .width = 2560, .height = 1440, .scale = 1},
         false},
        {"monitor gone (far away)", {.width = 800, .height = 600, .x = 5000, .y = 5000}, monitor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::touches_monitor(c.state, c.monitor), c.touches);
    }
}

// ---- restore, refresh, track -------------------------------------------------------------

// A window that answers from its fields and logs every request that changes it.
class FakeWindow final : public app::StateWindow {
public:
    // Requests are logged in call order and change no field below. After a restore the window
    // therefore still reports what the test set, not what was asked of it.
    std::vector<std::string> changes;
    bool maximized = false, fullscreen = false, decorated = true, visible = false;
    // Physical pixels, unlike the saved width and height, which are logical. At the default scale
    // of 1 the two are equal.
    app::PhysicalSize size{1200, 800};
    std::optional<PhysicalPoint> position = PhysicalPoint{50, 60};  // nothing: a session without positions
    std::optional<double> scale = 1.0;

    std::string label() const override { return "nimb"; }
    bool is_maximized() const override { return maximized; }
    bool is_fullscreen() const override { return fullscreen; }
    bool is_decorated() const override { return decorated; }
    bool is_visible() const override { return visible; }
    app::PhysicalSize inner_size() const override { return size; }
    std::optional<PhysicalPoint> outer_position() const override { return position; }
    std::optional<double> scale_factor() const override { return scale; }

    void set_decorated(bool d) override { changes.push_back("set_decorated " + std::to_string(d)); }
    void set_inner_size(double w, double h) override {
        // std::to_string prints a double with six decimals, which is why the expected log lines
        // read 1024.750000x700.500000.
        changes.push_back("set_inner_size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void set_outer_position(PhysicalPoint p) override {
        changes.push_back("set_outer_position " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void maximize() override { changes.push_back("maximize"); }
    void set_fullscreen(bool f) override { changes.push_back("set_fullscreen " + std::to_string(f)); }
    void show() override { changes.push_back("show"); }
    void focus() override { changes.push_back("focus"); }
};

const app::Monitor full_hd{.x = 0, .y = 0, .width = 1920, .height = 1080, .scale = 1};

// Restore reads the table that load produced; fill it the way load does, from a file.
class WindowStateStoreTest : public ::testing::Test {
protected:
    fs::path file() const { return dir_ / ".window-state"; }
    // This member and the next hide the functions of the same name in test_support, so the
    // qualified name is needed to reach those for another path.
    void write_file(const std::string& bytes) { test_support::write_file(file(), bytes); }
    std::string read_file() const { return test_support::read_file(file()); }
    std::unique_ptr<app::WindowStateStore> loaded_store(const WindowStateTable& table) {
        // The table goes through the encoder and the file, so every test that starts here also
        // depends on load accepting a sound file.
        write_file(app::encode_window_states(table));
        auto store = std::make_unique<app::WindowStateStore>(dir_);
        store->load();
        return store;
    }

    // Has to stay above dir_, which is initialised from it: members are built in the order of
    // their declaration.
    test_support::TempDir temp_{"window-state-test"};
    const fs::path dir_ = temp_.path();
};

TEST_F(WindowStateStoreTest, RestoreAppliesTheSavedRecordInOrder) {
    auto store = loaded_store({{"nimb", saved_state}});
    FakeWindow window;
    // The saved x of -12 lies left of the monitor, but the far corner, at -12 + 1024 = 1012 and 40
    // + 700 = 740, is on it, so the position is used.
    store->restore(window, std::vector{full_hd});
    // ElementsAre also checks the order: the window gets its decorations, size, place and
    // fullscreen state while still hidden, and is shown and focused last.
    EXPECT_THAT(window.changes, ElementsAre("set_decorated 0", "set_inner_size 1024.750000x700.500000",
                                            "set_outer_position -12,40", "set_fullscreen 1", "show", "focus"));
    EXPECT_EQ(store->table().at("nimb"), saved_state);
}

TEST_F(WindowStateStoreTest, RestoreLeavesThePositionToTheDesktopWhenNoMonitorIsTouched) {
    WindowState elsewhere = saved_state;
    elsewhere.x = 3000;  // on a monitor that is no longer attached
    auto store = loaded_store({{"nimb", elsewhere}});
    FakeWindow window;
    // The second monitor lies below the first, and both end at x = 1920. A left edge at 3000 is
    // past them both, so the position is dropped while size and flags still apply.
    const app::Monitor monitors[] = {full_hd, {.x = 0, .y = 1080, .width = 1920, .height = 1080}};
    store->restore(window, monitors);
    EXPECT_THAT(window.changes, ElementsAre("set_decorated 0", "set_inner_size 1024.750000x700.500000",
                                            "set_fullscreen 1", "show", "focus"));
}

TEST_F(WindowStateStoreTest, RestoreOfAMaximizedWindowPlacesItAtItsPreviousPosition) {
    WindowState maximized = saved_state;
    maximized.maximized = true;
    maximized.fullscreen = false;
    // A window saved as hidden is neither shown nor focused, so the expected list ends with the
    // fullscreen request.
    maximized.visible = false;
    auto store = loaded_store({{"nimb", maximized}});
    FakeWindow window;
    store->restore(window, std::vector{full_hd});
    // The previous position is asked for before maximize, so that it is the place the window
    // returns to when it is no longer maximized. The saved x and y belong to the maximized window.
    EXPECT_THAT(window.changes, ElementsAre("set_decorated 0", "set_inner_size 1024.750000x700.500000",
                                            "set_outer_position 300,200", "maximize", "set_fullscreen 0"));
}

TEST_F(WindowStateStoreTest, RestoredSizeIsBoundedByTheMonitorsWorkArea) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The work area is 30 pixels lower than the monitor, so a bound of 1050 rather than 1080 shows
    // which of the two was used.
    const app::Monitor panel{
        .x = 0, .y = 0, .width = 1920, .height = 1080, .scale = 1, .work_width = 1920, .work_height = 1050};
    // No work area is given here, so the full size counts. It is divided by the scale because
    // saved sizes are logical: 3840 / 2 = 1920 and 2160 / 2 = 1080.
    const app::Monitor hidpi{.x = 0, .y = 0, .width = 3840, .height = 2160, .scale = 2};
    struct Case {
        double width, height;
        std::vector<app::Monitor> monitors;
        std::string size_request;  // "" when the saved size is not applied at all
    };
    // Width and height are bounded separately: 1e308 by 500 becomes 1920 by 500. Without a monitor
    // the bound is 16384 each way. A side that is below 1, NaN or infinite drops the whole size,
    // the good side included.
    const Case cases[] = {
        {800, 600, {panel}, "set_inner_size 800.000000x600.000000"},
        {1e9, 1e9, {panel}, "set_inner_size 1920.000000x1050.000000"},
        {1e308, 500, {panel}, "set_inner_size 1920.000000x500.000000"},
        {3000, 2000, {hidpi}, "set_inner_size 1920.000000x1080.000000"},
        {1e9, 1e9, {}, "set_inner_size 16384.000000x16384.000000"},
        {0, 0, {panel}, ""},
        {-5, 700, {panel}, ""},
        {800, -1, {panel}, ""},
        {0.5, 700, {panel}, ""},
        {nan, 700, {panel}, ""},
        {800, nan, {panel}, ""},
        {inf, 700, {panel}, ""},
        {-inf, 700, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                     std::to_string(c.monitors.size()) + " monitor(s)");
        WindowState huge = saved_state;
        // The top-left corner is on the monitor whatever the size, so the window counts as being
        // there even when its width is absurd.
        huge.x = 10, huge.y = 10;
        huge.width = c.width, huge.height = c.height;
        auto store = loaded_store({{"nimb", huge}});
        FakeWindow window;
        store->restore(window, c.monitors);
        std::vector<std::string> sizes;
        // Only the size requests matter here; the rest of the log is the same as in the tests
        // above.
        for (const auto& change : window.changes)
            if (change.starts_with("set_inner_size")) sizes.push_back(change);
        if (c.size_request.empty())
            EXPECT_THAT(sizes, IsEmpty());
        else
            EXPECT_THAT(sizes, ElementsAre(c.size_request));
    }
}

TEST_F(WindowStateStoreTest, MaximizedWindowReturnsOnlyToAPlaceOnAMonitor) {
    struct Case {
        std::int32_t previous_x, previous_y;
        bool placed;
    };
    // The saved size is about 1024 by 700. At 2147483647 the bottom edge no longer fits 32 bits,
    // and a wrapped sum could land anywhere, so the far corner must be computed in a wider type.
    const Case cases[] = {{300, 200, true}, {5000, 200, false}, {300, -90000, false}, {-2147483647, 2147483647, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous_x) + "," + std::to_string(c.previous_y));
        WindowState maximized = saved_state;
        maximized.x = 0, maximized.y = 0;  // the maximized window itself sits on the monitor
        maximized.maximized = true;
        maximized.previous_x = c.previous_x, maximized.previous_y = c.previous_y;
        auto store = loaded_store({{"nimb", maximized}});
        FakeWindow window;
        store->restore(window, std::vector{full_hd});
        const auto changes = window.changes;
        const bool moved =
            std::ranges::any_of(changes, [](const auto& e) { return e.starts_with("set_outer_position"); });
        EXPECT_EQ(moved, c.placed);
        // A previous place that is off the monitors drops only the move; the window is still
        // maximized.
        EXPECT_TRUE(std::ranges::find(changes, "maximize") != changes.end());
    }
}

TEST_F(WindowStateStoreTest, RestoreRecordsTheLiveWindowWhenOnlyTheDefaultRecordIsSaved) {
    for (bool file_has_default_record : {false, true}) {
        SCOPED_TRACE(file_has_default_record ? "default record saved" : "no record saved");
        // A record that equals the default one carries no information, so it must be treated like
        // a missing one: nothing of it is applied, and the live window is recorded in its place.
        auto store = loaded_store(file_has_default_record ? WindowStateTable{{"nimb", WindowState{}}}
                                                          : WindowStateTable{{"other", saved_state}});
        FakeWindow window;
        // Physical size at scale 2, recorded as logical 1200 by 800. Taking it over unscaled would
        // double the window at the next start.
        window.size = {2400, 1600};
        window.scale = 2.0;
        window.position = {70, 80};
        window.maximized = true;  // taken as it is, size included
        store->restore(window, std::vector{full_hd});
        EXPECT_THAT(window.changes, ElementsAre("show", "focus"));
        // The record says hidden although show was requested, because the fake's show only logs
        // and leaves its visible field false.
        EXPECT_EQ(store->table().at("nimb"), (WindowState{.width = 1200,
                                                          .height = 800,
                                                          .x = 70,
                                                          .y = 80,
                                                          .maximized = true,
                                                          .visible = false,
                                                          .decorated = true,
                                                          .fullscreen = false}));
        if (!file_has_default_record) {
            EXPECT_EQ(store->table().at("other"), saved_state);
        }
    }
}

TEST_F(WindowStateStoreTest, RestoreUsesScaleOneWhenTheShellKnowsNone) {
    auto store = loaded_store({});
    FakeWindow window;
    // Without a known scale the size is divided by 1, so the physical 1200 is recorded as it is.
    window.scale = std::nullopt;
    store->restore(window, {});
    EXPECT_EQ(store->table().at("nimb").width, 1200);
}

// A Wayland session: the shell reads no position and passes no monitors.
TEST_F(WindowStateStoreTest, WithoutPositionsRestoreAppliesSizeAndFlagsAndKeepsTheSavedPlace) {
    // The maximized variant takes the other branch, where restore uses the previous position.
    // Neither branch may ask for a position in such a session.
    WindowState maximized = saved_state;
    maximized.maximized = true;
    for (const WindowState& saved : {saved_state, maximized}) {
        SCOPED_TRACE(saved.maximized ? "maximized" : "not maximized");
        auto store = loaded_store({{"nimb", saved}});
        FakeWindow window;
        window.position = std::nullopt;
        store->restore(window, {});
        // An empty monitor list leaves only the fixed size bound, which 1024.75 by 700.5 is well
        // under.
        std::vector<std::string> expected{"set_decorated 0", "set_inner_size 1024.750000x700.500000"};
        if (saved.maximized) expected.push_back("maximize");
        expected.push_back("set_fullscreen " + std::to_string(saved.fullscreen));
        expected.insert(expected.end(), {"show", "focus"});
        EXPECT_EQ(window.changes, expected);

        window.size = {800, 500};
        window.maximized = saved.maximized;
        store->track_close_request(window);
        // The expected record starts as the saved one: x, y and the previous position stay, since
        // the window reports none. The size changes only when the window is not maximized, and the
        // flags come from the fake's fields.
        WindowState after = saved;
        if (!saved.maximized) after.width = 800, after.height = 500;
        after.visible = false;
        after.decorated = true;
        after.fullscreen = false;
        EXPECT_EQ(store->table().at("nimb"), after) << "the place stays for the next session that has places";
    }
}

TEST_F(WindowStateStoreTest, AWindowFirstSeenWithoutAPositionIsRecordedWithTheUnknownPlace) {
    auto store = loaded_store({});
    FakeWindow window;
    // There is neither a saved record nor a live position, so the store has to put in a value that
    // means "unknown" instead of 0,0, which is a real place on a monitor.
    window.position = std::nullopt;
    store->restore(window, {});
    const WindowState recorded = store->table().at("nimb");
    EXPECT_EQ(recorded, (WindowState{.width = 1200,
                                     .height = 800,
                                     .x = app::kUnknownPosition,
                                     .y = app::kUnknownPosition,
                                     .previous_x = app::kUnknownPosition,
                                     .previous_y = app::kUnknownPosition,
                                     .visible = false}));

    // The next session with positions leaves that window where the window manager puts it,
    // maximized or not.
    for (bool maximized : {false, true}) {
        WindowState saved = recorded;
        saved.maximized = maximized;
        auto next = loaded_store({{"nimb", saved}});
        FakeWindow placed;
        next->restore(placed, std::vector{full_hd});
        for (const auto& change : placed.changes) EXPECT_FALSE(change.starts_with("set_outer_position")) << change;
    }
}

TEST(WindowStateRefreshTest, NotMaximizedTakesSizeInLogicalPixelsAndPosition) {
    WindowState state = saved_state;
    FakeWindow window;
    window.size = {1500, 900};
    // 1500 / 1.5 = 1000 and 900 / 1.5 = 600. The position is not divided: it stays in physical
    // pixels, 7 and 8.
    window.scale = 1.5;
    window.position = {7, 8};
    window.visible = true;
    window.decorated = true;
    app::refresh_window_state(state, window);
    // The previous position keeps its 300, 200. A refresh replaces the current place without
    // shifting it; the shift belongs to track_move.
    EXPECT_EQ(state, (WindowState{.width = 1000,
                                  .height = 600,
                                  .x = 7,
                                  .y = 8,
                                  .previous_x = 300,
                                  .previous_y = 200,
                                  .maximized = false,
                                  .visible = true,
                                  .decorated = true,
                                  .fullscreen = false}));
}

TEST(WindowStateRefreshTest, MaximizedKeepsSizeAndPosition) {
    WindowState state = saved_state;
    FakeWindow window;
    window.maximized = true;
    window.visible = true;
    app::refresh_window_state(state, window);
    // The fake's 1200 by 800 at 50, 60 must not appear in the record, or the size to return to
    // would be lost. Only the flags follow the live window.
    WindowState expected = saved_state;
    expected.maximized = true;
    expected.fullscreen = false;
    expected.decorated = true;
    EXPECT_EQ(state, expected);
}

TEST(WindowStateRefreshTest, ZeroSizeIsNotStoredButThePositionIs) {
    // One zero side is enough to reject both, so 500 by 0 does not leave a new width beside an old
    // height.
    for (app::PhysicalSize size : {app::PhysicalSize{0, 500}, app::PhysicalSize{500, 0}, app::PhysicalSize{0, 0}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        WindowState state = saved_state;
        FakeWindow window;
        window.size = size;
        app::refresh_window_state(state, window);
        EXPECT_EQ(state.width, saved_state.width);
        EXPECT_EQ(state.height, saved_state.height);
        EXPECT_EQ(state.x, 50);
    }
}

TEST_F(WindowStateStoreTest, MovesShiftThePositionIntoPreviousEvenWhenMaximized) {
    auto store = loaded_store({{"nimb", saved_state}});
    // The record goes from -12, 40 to 500, 600 and then to 0, 0, and each move hands the place it
    // replaces to the previous position. After the second, that is 500, 600, the last place before
    // maximizing.
    store->track_move("nimb", {500, 600});
    store->track_move("nimb", {0, 0});  // as maximizing does
    auto state = store->table().at("nimb");
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    EXPECT_EQ(state.previous_x, 500);
    EXPECT_EQ(state.previous_y, 600);
    // A move for a label without a record is dropped. It must not create one, which would hold a
    // position but no size from the window.
    store->track_move("unknown", {1, 1});
    EXPECT_FALSE(store->table().contains("unknown"));
}

TEST_F(WindowStateStoreTest, CloseRequestRefreshesTheRecord) {
    auto store = loaded_store({{"nimb", saved_state}});
    FakeWindow window;
    window.position = {11, 22};
    store->track_close_request(window);
    EXPECT_EQ(store->table().at("nimb").x, 11);
    // The 1200 comes from the live window at scale 1 and replaces the saved 1024.75.
    EXPECT_EQ(store->table().at("nimb").width, 1200);
}

// ---- load and save through real files ----------------------------------------------------

TEST_F(WindowStateStoreTest, SaveRefreshesLiveWindowsAndKeepsOtherLabels) {
    const WindowState other{.width = 5, .height = 6, .x = 7, .y = 8};
    auto store = loaded_store({{"nimb", saved_state}, {"other", other}});
    FakeWindow window;
    window.position = {33, 44};
    ASSERT_TRUE(
        store->save([&](std::string_view label) -> app::StateWindow* { return label == "nimb" ? &window : nullptr; }));
    auto written = app::decode_window_states(read_file());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("other"), other);
    EXPECT_EQ(written->at("nimb").x, 33);
    EXPECT_EQ(written->at("nimb").previous_x, saved_state.previous_x);
}

TEST_F(WindowStateStoreTest, SaveWritesTheFileWithPermissionsOfTheUmask) {
    // This directory does not exist yet, so save has to create it before it can write.
    app::WindowStateStore store(dir_ / "org.example.Nested");
    FakeWindow window;
    // Nothing was loaded, so restore records the live window, and that gives save its one record.
    store.restore(window, {});
    ASSERT_TRUE(store.save([](std::string_view) { return nullptr; }));
    const fs::path written = dir_ / "org.example.Nested" / ".window-state";
    // One record labelled "nimb" again: 8 + 8 + 4 + 36 bytes.
    EXPECT_EQ(fs::file_size(written), 56u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    // Only the state file: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(written.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(WindowStateStoreTest, MalformedOrMissingFilesLoadAsAnEmptyTable) {
    // The third file is whole but for one byte: offset 8 + 4 + 32 = 44 in the record is the first
    // flag, set to 2.
    for (std::string bytes : {std::string(), std::string("\x01\x00", 2),
                              le_u64(1) + record_bytes("nimb", saved_state).replace(8 + 4 + 32, 1, "\x02")}) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        write_file(bytes);
        app::WindowStateStore store(dir_);
        store.load();
        EXPECT_THAT(store.table(), IsEmpty());
        // The directory is emptied for the next round, because load can leave a damaged file there
        // under another name. The last round also leaves it without a file for the check after the
        // loop.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
    app::WindowStateStore store(dir_);
    store.load();
    EXPECT_THAT(store.table(), IsEmpty());
}

TEST_F(WindowStateStoreTest, ADamagedFileIsMovedAsideAndWhatReadsIsUsed) {
    const std::string whole = le_u64(1) + record_bytes("nimb", saved_state);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t records;
    };
    // The decoder ignores bytes after the last record, but load must still treat them as damage.
    // 4096 zero bytes read as a count of 0 with a tail, so nothing is loaded and the file is
    // moved. The sound record before 512 zero bytes is used, and that file is moved as well.
    const Case cases[] = {
        {"zero-filled", std::string(4096, '\0'), 0},
        {"cut in half", whole.substr(0, whole.size() / 2), 0},
        {"random bytes", "\x9d\x13\xf0\x7a\x01\xcc\x00\x52\x77\x18\xee", 0},
        {"a zero-filled tail", whole + std::string(512, '\0'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(c.bytes);
        app::WindowStateStore store(dir_);
        store.load();
        EXPECT_EQ(store.table().size(), c.records);
        // The original is kept byte for byte, and the next save finds the name free.
        const auto names = test_support::entries(dir_);
        // One entry means that the file was renamed and not copied: .window-state itself is gone.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".window-state.damaged-"));
        EXPECT_EQ(test_support::read_file(dir_ / names[0]), c.bytes);
    }
    // A sound file stays where it is.
    write_file(whole);
    app::WindowStateStore store(dir_);
    store.load();
    EXPECT_EQ(read_file(), whole);
}

TEST_F(WindowStateStoreTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    // A directory under the file's name cannot be replaced by a rename, even by root.
    const std::string old_bytes = le_u64(1) + record_bytes("nimb", saved_state);
    app::WindowStateStore store(dir_);
    FakeWindow window;
    store.restore(window, {});
    // Made after restore, so the store already has a record to write when the rename meets the
    // directory.
    fs::create_directories(file() / "occupied");
    auto saved = store.save([](std::string_view) { return nullptr; });
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error(), ::testing::HasSubstr("cannot rename"));
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(WindowStateStoreTest, SaveWithoutADirectorySucceedsWithoutWriting) {
    // With no directory to save in, the store still keeps its table in memory, and save counts as
    // a success, not as an error to report.
    app::WindowStateStore store(std::nullopt);
    FakeWindow window;
    store.restore(window, {});
    EXPECT_TRUE(store.save([](std::string_view) { return nullptr; }));
}

TEST_F(WindowStateStoreTest, StateDirIsTheAppIdUnderTheConfigDir) {
    test_support::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", dir_.string());
    auto state_dir = app::window_state_dir();
    ASSERT_TRUE(state_dir);
    // The last part is the app_id of the identity that the unit tests are built with, set directly
    // below XDG_CONFIG_HOME.
    EXPECT_EQ(*state_dir, dir_ / "org.trellin.Test");
}

}  // namespace
