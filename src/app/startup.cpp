#include "app/startup.h"

#include <cstdlib>

namespace app {
void run_app() { std::exit(0); }
}  // namespace app
