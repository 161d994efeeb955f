#include "util/warning.h"

#include <cstdio>
#include <string>

namespace util {

void warn(std::string_view what_failed, std::string_view why) {
    // One write, so that lines of two threads never interleave.
    std::string line = "trellin: ";
    line += what_failed;
    line += ": ";
    line += why;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace util
