// Crash recovery: a page whose web or network process crashed is reloaded a few times, then an
// error page shows.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>

// A view that recovers from crashes recovers from failed loads as well, with the same error page.
#include "shell/load_failure.h"

namespace shell {

using CrashClock = std::chrono::steady_clock;

enum class CrashResponse { Reload, ShowErrorPage };

// A page that keeps crashing its web process would otherwise reload in a tight loop, so only
// this many crashes within one sliding window are answered with a reload.
inline constexpr int kReloadsPerCrashWindow = 3;
inline constexpr std::chrono::seconds kCrashWindow{60};

// What to do about a crash at `now`. `recent` holds the earlier crashes still inside the window,
// oldest first; it forgets the ones that have left the window and records `now`.
CrashResponse respond_to_crash(std::deque<CrashClock::time_point>& recent, CrashClock::time_point now);

// From now on, answers every death of the view's web process as respond_to_crash decides; once
// it gives up, show_crash_error_page (load_failure.h) takes the page's place.
// The crash history lives as long as the view.
void recover_from_web_process_crashes(WebKitWebView* view);

// Answers a death of the network process the same way, from the same history: the page's
// IndexedDB connections are lost with it, and only loading the page again opens new ones.
void recover_from_network_process_crash(WebKitWebView* view);

}  // namespace shell
