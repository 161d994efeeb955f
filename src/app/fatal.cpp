/*
 * Ends the process through std::exit, so static destructors and atexit handlers run.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace app {

void die(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::exit(1);
}

}  // namespace app
