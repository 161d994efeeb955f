// The crash budget: how many web-process crashes within a minute are answered with a reload.
#include "shell/crash_recovery.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace shell {
// Has to be in the enum's own namespace, since GoogleTest finds PrintTo by the argument's type.
// Without it a failure would not show the names.
void PrintTo(CrashResponse response, std::ostream* out) {
    *out << (response == CrashResponse::Reload ? "Reload" : "ShowErrorPage");
}
}  // namespace shell

namespace {

using namespace std::chrono_literals;
using shell::CrashClock;
using shell::CrashResponse;

// `expected` holds one response per crash, in the same order.
struct CrashCase {
    const char* name;
    std::vector<CrashClock::duration> crashes;  // since an arbitrary start, in order
    std::vector<CrashResponse> expected;
};

// The fourth crash in less than 60 seconds gets the error page. With crashes at 0, 30, 50, 70 and
// 75, the one at 70 finds 30 and 50 still in the window and reloads; the one at 75 is the fourth
// after 30, 50 and 70.
TEST(CrashRecoveryTest, ReloadsThreeTimesWithinASlidingMinute) {
    constexpr auto R = CrashResponse::Reload;
    constexpr auto E = CrashResponse::ShowErrorPage;
    const std::vector<CrashCase> cases{
        {"three quick crashes reload", {0s, 1s, 2s}, {R, R, R}},
        {"the fourth within a minute gives up", {0s, 1s, 2s, 3s}, {R, R, R, E}},
        {"a crash a minute after the first has left the window", {0s, 1s, 2s, 60s}, {R, R, R, R}},
        {"just inside the minute still counts", {0s, 1s, 2s, 59s + 999ms}, {R, R, R, E}},
        {"the window slides rather than resetting", {0s, 30s, 50s, 70s, 75s}, {R, R, R, R, E}},
        {"crashes answered with the error page still count", {0s, 1s, 2s, 3s, 4s, 50s}, {R, R, R, E, E, E}},
        {"a quiet minute restores the whole budget", {0s, 1s, 2s, 3s, 70s, 71s, 72s}, {R, R, R, E, R, R, R}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The history that respond_to_crash carries from one call to the next. It belongs to the
        // caller, and each case starts with an empty one.
        std::deque<CrashClock::time_point> recent;
        const CrashClock::time_point start{1h};
        std::vector<CrashResponse> got;
        for (auto at : c.crashes) {
            got.push_back(shell::respond_to_crash(recent, start + at));
        }
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
