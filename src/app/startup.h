// Start-up: from the compiled-in documents to the running main loop.
#pragma once

namespace app {

// Reads the documents, prepares the data directory, assembles the shell and runs it.
// Never returns: the process ends inside the main loop, or with a fatal message.
[[noreturn]] void run_app();

}  // namespace app
