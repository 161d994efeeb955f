// The worker runtime and the way back to the main thread.
#pragma once

#include <functional>

namespace shell {

// How many worker threads run tasks at most; more tasks wait their turn.
inline constexpr int kWorkerThreads = 4;

// Runs the task on a worker thread without waiting for it, in the order given as threads free up.
void spawn_task(std::function<void()> task);

// Runs the work on the main thread, inside the main loop, after the current event.
// Callable from any thread. Work posted after the loop has ended is dropped.
void post_to_main(std::function<void()> work);

}  // namespace shell
