// The app's answer to each start: the first one decides what the main window shows and whether
// it shows at once; a later one, handed over by the running app, opens what it names there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/app_document.h"
#include "app/badge.h"
#include "shell/app.h"

namespace app {

// What the first start asks of the set-up step.
struct FirstStart {
    bool hidden = false;             // to the tray, when the app has one
    std::optional<std::string> url;  // instead of the document's address
};

// Each start's command line, read against the document's handlers: refusals go to that start's
// standard error, files to the launch table (launch_files()), and the address to the main window:
// for the first start through `first`, for a later one at once, with the window brought forward.
shell::CommandLineHandler make_command_line_handler(AppDocument document, std::shared_ptr<FirstStart> first);

// The system's MIME type for a file, from its name and content (GIO); empty when unknown.
std::string system_content_type(const std::string& path);

// The app's one badge: made by the set-up step, on the main thread only; null before.
Badge* app_badge();
void make_app_badge(shell::Application& app);

}  // namespace app
