// The one download flow. Every file the app saves, whether a page command asked for it or the
// web engine started it, goes the same way: Start toast, target in the download directory,
// staged file, first free name, then Success or Failure toast.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/engine_downloads.h"
#include "util/download_message.h"
#include "util/download_target.h"
#include "util/staged_file.h"

namespace app {

// Shows the download notice of this kind in the main window, without waiting for the page.
void show_download_toast(shell::ScriptEvaluator& app, util::DownloadMessageKind kind);

// One download from the user's point of view: begun with the Start toast, ended with exactly one
// of Success or Failure. A download dropped before it ends counts as failed.
class Download {
public:
    // Who writes the staged file: this process through fd(), or the web engine at staged_path().
    enum class Writer { Us, Engine };
    // When the Start toast shows: at once, or once the answer is known to be a file (announce()).
    enum class Start { Now, WhenAnnounced };

    // Shows the Start toast (or leaves it to announce()) and stages a file for `proposed_name` in
    // the download directory. When that fails a failure toast that names the folder's problem has
    // been shown and the error says why. A name that holds a control character is refused with
    // the name's failure toast alone.
    static std::expected<Download, std::string> begin(shell::ScriptEvaluator& app, std::string_view proposed_name,
                                                      Writer writer, Start start = Start::Now);

    Download(Download&& other) noexcept;
    Download& operator=(Download&&) = delete;
    ~Download();

    int fd() const { return staged_.fd(); }
    std::filesystem::path staged_path() const { return staged_.staged_path(); }

    // Shows the Start toast, once; finish() and fail() show it first when it has not been.
    void announce();
    // Gives the complete file the first free name and shows Success, or a failure toast when it
    // cannot.
    std::expected<void, std::string> finish();
    // Discards the staged file and shows the failure toast that fits (util::download_failure_kind,
    // with `length`, the bytes the whole file would take, 0 when not known); returns `why` as the
    // download's error.
    std::unexpected<std::string> fail(std::string why, std::uint64_t length = 0);
    // As fail(), with this failure notice whatever the folder's state.
    std::unexpected<std::string> fail(std::string why, util::DownloadMessageKind notice);
    // Discards the staged file without a word: what was fetched is no file (a page to show).
    void drop();

private:
    Download(shell::ScriptEvaluator& app, util::DownloadTarget target, util::StagedFile staged, bool announced);

    shell::ScriptEvaluator* app_;  // null once the download has ended
    bool announced_ = false;
    util::DownloadTarget target_;
    util::StagedFile staged_;
};

// The application's answer to a download that the web engine starts: every one runs the flow
// above. Blob and data links are the engine's alone to save (the page scripts leave them be),
// so one click gives one file however the page made the link.
std::unique_ptr<shell::EngineDownload> handle_engine_download(std::shared_ptr<shell::ScriptEvaluator> app,
                                                              std::string_view uri);

// Has the main window's view download `url` itself: for a URL download whose native fetch the
// server refused for want of credentials that only the view holds (HTTP authentication the user
// gave it). Its engine download runs the flow above under `filename` and settles `reply`, as the
// command's own fetch would have: one Start, then Success or Failure.
void download_in_main_view(std::shared_ptr<shell::ScriptEvaluator> app, std::string url, std::string filename,
                           shell::Reply reply);

// For the end of the process: rejects the calls whose downloads were handed to the view and have
// not started there (the window went first), so that none is answered after the application.
void forget_handed_over_downloads();

// Whether a link the page follows is saved rather than shown: blob: and data: links, whose
// content the page made itself, are files to keep, with or without a download attribute.
bool is_saved_link(std::string_view uri);

}  // namespace app
