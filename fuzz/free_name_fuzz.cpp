// File-name cleaning and the free-name search. The input is the name a page proposes, then one
// name per line that is already taken; the search runs in an empty directory, with the taken
// names answered by the exclusive-create step as a rival writer would.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "check.h"
#include "util/free_name.h"

namespace {

int empty_directory() {
    static const int fd = [] {
        char path[] = "/tmp/trellin-fuzz-XXXXXX";
        const char* made = mkdtemp(path);
        FUZZ_CHECK(made != nullptr);
        const int opened = open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        rmdir(made);  // an unlinked directory stays empty: nothing can be created in it
        return opened;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const std::string_view proposed = input.substr(0, line_end);
    std::set<std::string, std::less<>> taken;
    if (line_end != std::string_view::npos) {
        input.remove_prefix(line_end + 1);
        while (!input.empty() && taken.size() < 64) {
            const auto end = input.find('\n');
            taken.emplace(input.substr(0, end));
            input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        }
    }

    const std::string name = util::usable_file_name(proposed);
    FUZZ_CHECK(!name.empty() && name != "." && name != "..");
    FUZZ_CHECK(name.find('/') == std::string::npos);

    const std::string next = util::next_candidate_name(name);
    FUZZ_CHECK(next != name);
    FUZZ_CHECK(next.find('/') == std::string::npos);

    std::string linked;
    const auto claimed = util::claim_free_name(empty_directory(), name, [&](int, const char* candidate) {
        if (taken.contains(candidate)) return EEXIST;
        linked = candidate;
        return 0;
    });
    if (claimed) {
        // The name reported is the entry that was made, and nobody else's.
        FUZZ_CHECK(*claimed == linked);
        FUZZ_CHECK(!taken.contains(*claimed));
    }
    return 0;
}
