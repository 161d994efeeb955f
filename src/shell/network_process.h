// The engine's network process, watched for its death: the engine has no signal for it, and a
// page's IndexedDB connections stay broken after it until the page is loaded again.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <functional>

#include "util/unique_fd.h"

namespace shell {

class NetworkProcessWatch {
public:
    explicit NetworkProcessWatch(std::function<void()> ended) : ended_(std::move(ended)) {}
    NetworkProcessWatch(const NetworkProcessWatch&) = delete;
    NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;
    ~NetworkProcessWatch();

    // Starts watching this process's network process, unless one is watched already; the engine
    // starts it with the first page and again after it has died. `ended` is called on the main
    // loop once the watched process is gone, whatever ended it.
    void watch();

private:
    static gboolean on_process_exit(int fd, GIOCondition, gpointer self) noexcept;
    void stop();

    std::function<void()> ended_;
    util::UniqueFd process_;  // a pidfd: readable once the process has ended
    guint source_ = 0;
};

// This process's network process: a descendant whose executable is WebKitNetworkProcess; 0
// when there is none.
pid_t find_network_process();

}  // namespace shell
