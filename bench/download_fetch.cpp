// Fetches one URL into a directory the way download_file does (staged file, streamed body,
// free name) and prints the seconds taken and the process's peak RSS.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "util/http_fetch.h"
#include "util/staged_file.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: download_fetch URL DIR NAME\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    auto staged = util::StagedFile::create_in(argv[2]);
    if (!staged) return std::fprintf(stderr, "%s\n", staged.error().c_str()), 1;
    if (auto fetched = util::fetch_to_fd(argv[1], staged->fd()); !fetched)
        return std::fprintf(stderr, "%s\n", fetched.error().c_str()), 1;
    if (auto placed = staged->publish(argv[3]); !placed) return std::fprintf(stderr, "%s\n", placed.error().c_str()), 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds %.3f peak_rss_kib %ld\n", seconds, usage.ru_maxrss);
}
