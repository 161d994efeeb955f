// A window that a page opened: shown once a page of its own commits, gone when its address
// goes to the browser or turns out to be a file, and shown blank when no address comes.
#include "shell/page_window_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Route = shell::NewWindowRoute;

struct Outcome {
    int shown = 0, closed = 0;
};

struct Gate {
    Outcome outcome;
    shell::PageWindowGate gate{{.show = [this] { ++outcome.shown; }, .close = [this] { ++outcome.closed; }}};
};

TEST(PageWindowGateTest, TheFirstAddressAndWhatFollowsDecide) {
    struct Step {
        enum { Address, Commit, Download } kind;
        Route route = Route::Undecided;
        std::string uri = "";
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int shown, closed;
    };
    const std::vector<Case> cases{
        {"a page of the app commits", {{Step::Address, Route::AppWindow}, {Step::Commit, {}, "http://a/x"}}, 1, 0},
        {"the blank document's commit shows nothing", {{Step::Commit, {}, "about:blank"}}, 0, 0},
        {"another site goes to the browser", {{Step::Address, Route::Browser}}, 0, 1},
        {"a file goes once its download has started", {{Step::Address, Route::File}, {Step::Download}}, 0, 1},
        {"a file's window waits for the download", {{Step::Address, Route::File}}, 0, 0},
        {"a download after the page has come leaves the window",
         {{Step::Address, Route::AppWindow}, {Step::Commit, {}, "http://a/x"}, {Step::Download}},
         1,
         0},
        {"a second commit shows no second time",
         {{Step::Commit, {}, "http://a/x"}, {Step::Commit, {}, "http://a/y"}},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        gate.gate.ready_to_show();
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Address:
                    gate.gate.first_address(step.route);
                    break;
                case Step::Commit:
                    gate.gate.committed(step.uri);
                    break;
                case Step::Download:
                    gate.gate.download_started();
                    break;
            }
        }
        EXPECT_EQ(gate.outcome.shown, c.shown);
        EXPECT_EQ(gate.outcome.closed, c.closed);
    }
}

TEST(PageWindowGateTest, ABlankWindowShowsAfterAMomentAndStillGoesIfAnotherSiteComes) {
    Gate gate;
    gate.gate.ready_to_show();
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (gate.outcome.shown == 0 && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(gate.outcome.shown, 1);
    EXPECT_TRUE(gate.gate.awaits_first_address());
    gate.gate.first_address(Route::Browser);
    EXPECT_EQ(gate.outcome.closed, 1);
}

TEST(PageWindowGateTest, AnAddressStopsTheBlankWindowsTimer) {
    Gate gate;
    gate.gate.ready_to_show();
    gate.gate.first_address(Route::AppWindow);
    EXPECT_FALSE(gate.gate.awaits_first_address());
    const gint64 end = g_get_monotonic_time() + 800 * 1000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(gate.outcome.shown, 0) << "shown only once its page commits";
}

}  // namespace
