// Closing the app from its main window: the page of every window of the app answers first, so
// that unsaved work in any of them is asked about before the program ends.
#pragma once

#include "shell/app.h"

namespace app {

// Asks the page of every window, one after the other, the main window's first, whether it may
// go ("Leave page?" over the window whose page has unsaved work); once all have agreed the
// windows close and the program ends with the main one. Any Stay keeps the program and all its
// windows. A request while the pages are being asked is the same request.
void close_asking_every_page(shell::Application& app);

}  // namespace app
