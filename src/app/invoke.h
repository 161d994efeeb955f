// The command dispatcher and the two download commands it runs.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "app/invoke_args.h"
#include "shell/command.h"

namespace app {

// Called on the main thread for each admitted command: an unknown name is rejected at once;
// a known one becomes a worker task that decodes the arguments, runs the command and answers.
void dispatch_command(shell::CommandMessage message);

// Fetches params.url into the download directory under a free name, with toasts.
std::expected<void, std::string> download_file(shell::ScriptEvaluator& app, const DownloadFileParams& params);

// Saves params.binary into the download directory under a free name, with toasts.
std::expected<void, std::string> download_file_by_binary(shell::ScriptEvaluator& app,
                                                         const BinaryDownloadParams& params);

// For test builds only: how long a URL download may stall before it fails (60 s otherwise).
void set_download_stall_limit(std::chrono::seconds limit);

}  // namespace app
