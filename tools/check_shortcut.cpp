// Reads an activation shortcut exactly as the app will, so that make-app can refuse a bad one
// before it builds anything: exit status 0 when it is valid, else 1 and the reason on stderr.
#include <cstdio>

#include "util/accelerator.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SHORTCUT\n", argv[0]);
        return 2;
    }
    if (auto accelerator = util::parse_accelerator(argv[1]); !accelerator) {
        std::fprintf(stderr, "%s\n", accelerator.error().c_str());
        return 1;
    }
    return 0;
}
