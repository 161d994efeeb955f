#include "util/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace util {

void die(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(nullptr);
    std::exit(1);
}

}  // namespace util
