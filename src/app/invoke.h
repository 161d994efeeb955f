// The command dispatcher and the two download commands it runs.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/invoke_args.h"
#include "shell/command.h"

namespace app {

// Called on the main thread for each admitted command: an unknown name is rejected at once;
// a known one becomes a worker task that decodes the arguments, runs the command and answers.
void dispatch_command(shell::CommandMessage message);

// Fetches params.url into the download directory under a free name, with toasts, sending the
// cookies that the main window's view holds for it. Call it on a worker: it asks the main thread
// for the cookies. `answer` runs once, on the fetch thread when the transfer has begun.
void start_download_file(const std::shared_ptr<shell::ScriptEvaluator>& app, DownloadFileParams params,
                         const std::function<void(std::expected<void, std::string>)>& answer);

// start_download_file, waiting for its end.
std::expected<void, std::string> download_file(shell::ScriptEvaluator& app, const DownloadFileParams& params);

// Saves params.binary into the download directory under a free name, with toasts.
std::expected<void, std::string> download_file_by_binary(shell::ScriptEvaluator& app,
                                                         const BinaryDownloadParams& params);

// For the end of the process: cancels the URL downloads that still run and removes what every
// unfinished download has staged, so that nothing is left in the download directory.
void stop_downloads();

// For test builds only: how long a URL download may stall before it fails (60 s otherwise).
void set_download_stall_limit(std::chrono::seconds limit);

}  // namespace app
