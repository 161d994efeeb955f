// Worker tasks on a GLib thread pool of a fixed size; main-thread work as idle sources of the
// default main context, which the GTK main loop runs.
#include "shell/tasks.h"

#include <glib.h>

#include <memory>

#include "util/guarded.h"

namespace shell {
namespace {

using Work = std::function<void()>;

void run_guarded(Work& work) noexcept { util::guarded("a task failed", work); }

void on_pool_task(gpointer data, gpointer) {
    std::unique_ptr<Work> work(static_cast<Work*>(data));
    run_guarded(*work);
}

GThreadPool* worker_pool() {
    // Created once and never freed: tasks may still run while the process exits. A page that
    // starts hundreds of downloads at once queues them here instead of getting a thread each;
    // no task waits long (a transfer runs on the fetch thread, not here).
    static GThreadPool* pool = g_thread_pool_new(on_pool_task, nullptr, kWorkerThreads, FALSE, nullptr);
    return pool;
}

gboolean on_main_work(gpointer data) {
    run_guarded(*static_cast<Work*>(data));
    return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void spawn_task(std::function<void()> task) { g_thread_pool_push(worker_pool(), new Work(std::move(task)), nullptr); }

void post_to_main(std::function<void()> work) {
    // An idle source, not g_main_context_invoke: that would run at once when called on the
    // main thread, inside the event being handled.
    g_idle_add_full(G_PRIORITY_DEFAULT, on_main_work, new Work(std::move(work)), free_work);
}

}  // namespace shell
