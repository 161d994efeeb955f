// Finding the network process among this process's descendants and waiting on a pidfd for it.
#include "shell/network_process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <glib-unix.h>
#include <map>
#include <string>
#include <vector>

#include "shell/gobject.h"
#include "util/guarded.h"

namespace shell {
namespace {

// The name the kernel gives the process: the executable's name, cut to 15 characters.
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";

// A file of /proc/<pid>, whole; "" when the process is gone, which may happen at any moment: the
// read then fails with ESRCH, where a stream would throw.
std::string process_file(const std::string& pid, const char* name) {
    const std::string path = "/proc/" + pid + "/" + name;
    char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
    const GCharPtr owned(contents);
    return std::string(contents, length);
}

std::string process_name(pid_t pid) {
    const std::string comm = process_file(std::to_string(pid), "comm");
    return comm.substr(0, comm.find('\n'));
}

pid_t parent_of(const std::string& pid) {
    const std::string line = process_file(pid, "stat");
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 4 > line.size()) return 0;
    try {
        return static_cast<pid_t>(std::stol(line.substr(line.find(' ', name_end + 2) + 1)));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

pid_t find_network_process() {
    std::map<pid_t, std::vector<pid_t>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (const pid_t parent = parent_of(name)) children[parent].push_back(static_cast<pid_t>(std::stol(name)));
    }
    // Breadth first from this process: under a sandbox the engine's processes are grandchildren.
    std::vector<pid_t> queue{::getpid()};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        for (pid_t child : children[parent]) {
            if (process_name(child) == kNetworkProcessName) return child;
            queue.push_back(child);
        }
    }
    return 0;
}

NetworkProcessWatch::~NetworkProcessWatch() { stop(); }

void NetworkProcessWatch::watch() {
    if (process_) return;
    const pid_t pid = find_network_process();
    if (pid == 0) return;
    util::UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // A kernel without pidfds (before Linux 5.3) leaves the crash unnoticed, as before.
    if (!process) return;
    process_ = std::move(process);
    source_ = g_unix_fd_add(process_.get(), G_IO_IN, on_process_exit, this);
}

void NetworkProcessWatch::stop() {
    if (source_) g_source_remove(std::exchange(source_, 0));
    process_.reset();
}

gboolean NetworkProcessWatch::on_process_exit(int, GIOCondition, gpointer self) noexcept {
    auto* watch = static_cast<NetworkProcessWatch*>(self);
    watch->source_ = 0;
    watch->process_.reset();
    util::guarded("recovering from the network process's end failed", [watch] { watch->ended_(); });
    return G_SOURCE_REMOVE;
}

}  // namespace shell
