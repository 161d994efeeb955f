// The table of commands that pages invoke, and the two download commands it runs.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "app/invoke_args.h"
#include "shell/command.h"

namespace app {

// Runs the command that the call names, found by its exact name, on the main thread: an unknown
// name is rejected at once ("command NAME not found"); a known one decodes the call's argument
// object, runs and settles the call's reply, on a worker for whatever could hold the loop up.
void dispatch_command(shell::BridgeCall call);

// Fetches params.url into the download directory under a free name, with toasts, sending the
// cookies that the main window's view holds for it. Call it on the main thread: the cookies are
// asked for there, and when they come a worker stages the file and hands the transfer to the
// fetch thread, so that no thread waits for another. An answer that asks for credentials (401,
// 407) hands the download to the main window's view, which holds the user's HTTP authentication
// (download_in_main_view). Resolves `reply` with null or rejects it with why the download failed; the reply is dropped,
// and so rejects, when the application ends before the cookies come.
void start_download_file(std::shared_ptr<shell::ScriptEvaluator> pages, DownloadFileParams params, shell::Reply reply);

// Saves params.binary into the download directory under a free name, with toasts.
std::expected<void, std::string> download_file_by_binary(shell::ScriptEvaluator& app,
                                                         const BinaryDownloadParams& params);

// For the end of the process: cancels the URL downloads that still run and removes what every
// unfinished download has staged, so that nothing is left in the download directory.
void stop_downloads();

// For test builds only: how long a URL download may stall before it fails (60 s otherwise).
void set_download_stall_limit(std::chrono::seconds limit);

}  // namespace app
