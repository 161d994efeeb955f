// Start-up: from the compiled-in documents to the running main loop.
#pragma once

#include <string>
#include <vector>

namespace app {

// Reads the documents, prepares the data directory, assembles the shell and runs it with the
// program's arguments (its name first), which a running app answers instead when there is one.
// Never returns: the process ends inside the main loop, or with a fatal message.
[[noreturn]] void run_app(std::vector<std::string> arguments);

}  // namespace app
