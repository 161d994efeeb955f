// Downloads that WebKit starts by itself, saved like the page's own download commands.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/command.h"

namespace shell {

// Routes every download that `view` starts (an attachment response, a form post answered
// with a file, a type the view cannot show) into the user's download directory under a free
// name, with the same toasts as the download commands. Downloads of blob: and data: URLs are
// cancelled: the page scripts save those through download_file_by_binary, one click one file.
// Call once, on the main thread, after the view is built; `app` must outlive the view.
void handle_engine_downloads(WebKitWebView* view, ScriptEvaluator& app);

}  // namespace shell
