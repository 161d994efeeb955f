// The download flow shared by the commands and the engine's own downloads.
#include "app/downloads.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/window.h"
#include "util/free_name.h"
#include "util/http_fetch.h"

namespace app {

void show_download_toast(shell::ScriptEvaluator& app, util::DownloadMessageKind kind) {
    app.evaluate_script(kMainWindowLabel, util::toast_script(util::get_download_message(kind)));
}

// A non-null app_ marks the download as still open. Finishing, failing, dropping or being moved
// from clears it.
Download::Download(shell::ScriptEvaluator& app, util::DownloadTarget target, util::StagedFile staged, bool announced)
    : app_(&app), announced_(announced), target_(std::move(target)), staged_(std::move(staged)) {}

// Taking app_ from the source leaves it closed, so its destructor neither shows a failure nor
// discards the file that now belongs to the new object.
Download::Download(Download&& other) noexcept
    : app_(std::exchange(other.app_, nullptr)),
      announced_(other.announced_),
      target_(std::move(other.target_)),
      staged_(std::move(other.staged_)) {}

// Covers a download abandoned on any path: one still open is failed, which discards its staged
// file and shows a toast.
Download::~Download() {
    if (app_) (void)fail("the download ended unfinished");
}

// Checks the name, finds the folder, then creates the staged file. Each failure shows its toast
// here, so a caller need not show another.
std::expected<Download, std::string> Download::begin(shell::ScriptEvaluator& app, std::string_view proposed_name,
                                                     Writer writer, Start start) {
    using util::DownloadMessageKind;
    const auto failed = [&](std::string why, DownloadMessageKind notice) {
        show_download_toast(app, notice);
        return std::unexpected(std::move(why));
    };
    // A page's name that could cut itself short or disguise the file is refused before anything
    // starts (the engine cleans the names it makes itself, but a link's own name comes from the page).
    if (auto named = util::check_proposed_name(proposed_name); !named)
        return failed(std::move(named.error()), DownloadMessageKind::NameRefused);
    if (start == Start::Now) show_download_toast(app, DownloadMessageKind::Start);
    // From here on the user sees a start toast before the failure toast. With Start::Now it has
    // been shown already, otherwise it is shown now.
    const auto failed_after_start = [&](std::string why, DownloadMessageKind notice) {
        if (start != Start::Now) show_download_toast(app, DownloadMessageKind::Start);
        return failed(std::move(why), notice);
    };
    // No folder to download into: none is named, or the default one cannot be made.
    auto target = util::resolve_download_target(proposed_name);
    if (!target) return failed_after_start(std::move(target.error()), DownloadMessageKind::FolderMissing);
    auto staged = writer == Writer::Us ? util::StagedFile::create_in(target->dir)
                                       : util::StagedFile::create_for_writer(target->dir);
    if (!staged) {
        // The kind is worked out first, because the next line moves the error text away.
        const auto notice = util::download_failure_kind(target->dir, staged.error());
        return failed_after_start(std::move(staged.error()), notice);
    }
    // The last argument records whether the start toast has been shown, so that announce does not
    // show it twice.
    return Download(app, std::move(*target), std::move(*staged), start == Start::Now);
}

// Shows the start toast at most once, and not at all after the download has ended.
void Download::announce() {
    if (app_ && !std::exchange(announced_, true)) show_download_toast(*app_, util::DownloadMessageKind::Start);
}

// Ends the download without a toast. Clearing app_ also keeps the destructor from reporting a
// failure.
void Download::drop() {
    if (std::exchange(app_, nullptr)) staged_.discard();
}

// Gives the staged file its final name. If that fails, the download ends through fail, so exactly
// one closing toast appears either way.
std::expected<void, std::string> Download::finish() {
    if (!app_) return std::unexpected("the download has already ended");
    announce();
    if (auto placed = staged_.publish(target_.name); !placed) return fail(std::move(placed.error()));
    // Clears app_ in the same step, so the destructor finds a finished download and does nothing.
    show_download_toast(*std::exchange(app_, nullptr), util::DownloadMessageKind::Success);
    return {};
}

std::unexpected<std::string> Download::fail(std::string why, std::uint64_t length) {
    // Looked at while the staged file still holds its space: a full disk shows as full.
    const auto notice =
        app_ ? util::download_failure_kind(target_.dir, why, length) : util::DownloadMessageKind::Failure;
    return fail(std::move(why), notice);
}

std::unexpected<std::string> Download::fail(std::string why, util::DownloadMessageKind notice) {
    announce();
    if (auto* app = std::exchange(app_, nullptr)) {
        staged_.discard();
        show_download_toast(*app, notice);
    }
    return std::unexpected(std::move(why));
}

namespace {

// A URL download that a page command asked for and the main window's view carries out.
struct HandedOver {
    std::string url;
    std::string filename;  // the page's name for the file
    shell::Reply reply;    // the command's answer
};

// Between the command's hand-over (on a worker or the fetch thread) and the engine's start of the
// download (on the main thread).
std::mutex handed_over_mutex;
std::vector<HandedOver> handed_over;

std::optional<HandedOver> take_handed_over(std::string_view uri) {
    std::lock_guard lock(handed_over_mutex);
    auto found = std::ranges::find(handed_over, uri, &HandedOver::url);
    if (found == handed_over.end()) return std::nullopt;
    HandedOver taken = std::move(*found);
    handed_over.erase(found);
    return taken;
}

class EngineDownloadFlow final : public shell::EngineDownload {
public:
    EngineDownloadFlow(std::shared_ptr<shell::ScriptEvaluator> app, std::optional<HandedOver> command)
        : app_(std::move(app)), command_(std::move(command)) {}

    std::optional<std::filesystem::path> destination(std::string_view suggested_name) override {
        auto begun = Download::begin(*app_, command_ ? command_->filename : suggested_name, Download::Writer::Engine);
        if (!begun) {
            if (command_) command_->reply.reject(std::move(begun.error()));
            return std::nullopt;
        }
        download_.emplace(std::move(*begun));
        return download_->staged_path();
    }
    void failed(std::string_view why, std::uint64_t length) override {
        if (!download_) return end(std::unexpected(std::string(why)));
        end(download_->fail(std::string(why), length));
    }
    // A server or proxy that asked for credentials turned the view's own down (or the user gave
    // none when the view asked): the notice says so rather than blaming the network.
    void refused(long status, std::string_view why) override {
        if (!download_ || !util::asks_for_credentials(status)) return failed(why, 0);
        end(download_->fail(std::string(why), util::DownloadMessageKind::AccessRefused));
    }
    void finished(std::uint64_t length) override {
        if (!download_) return;
        // Checked while the short file still holds its space, so that a full disk shows as full.
        std::error_code error;
        const auto written = std::filesystem::file_size(download_->staged_path(), error);
        if (!error && written < length)
            return end(download_->fail(
                "the file was cut short: " + std::to_string(written) + " of " + std::to_string(length) + " bytes",
                length));
        auto done = download_->finish();
        if (!command_) return;
        if (done) return command_->reply.resolve("null");
        command_->reply.reject(std::move(done.error()));
    }

private:
    void end(std::unexpected<std::string> failure) {
        if (command_) command_->reply.reject(std::move(failure.error()));
    }

    std::shared_ptr<shell::ScriptEvaluator> app_;  // kept alive while WebKit still reports
    std::optional<HandedOver> command_;            // for a download that a command handed over
    std::optional<Download> download_;
};

}  // namespace

std::unique_ptr<shell::EngineDownload> handle_engine_download(std::shared_ptr<shell::ScriptEvaluator> app,
                                                              std::string_view uri) {
    return std::make_unique<EngineDownloadFlow>(std::move(app), take_handed_over(uri));
}

void download_in_main_view(std::shared_ptr<shell::ScriptEvaluator> app, std::string url, std::string filename,
                           shell::Reply reply) {
    {
        std::lock_guard lock(handed_over_mutex);
        handed_over.push_back({url, std::move(filename), std::move(reply)});
    }
    app->download_in_view(kMainWindowLabel, std::move(url));
}

void forget_handed_over_downloads() {
    std::vector<HandedOver> forgotten;
    {
        std::lock_guard lock(handed_over_mutex);
        forgotten.swap(handed_over);
    }
    for (auto& download : forgotten) download.reply.reject("the download was cancelled: the app is closing");
}

// Compares the start of the address as written: "data:text/plain,x" matches, an https address does
// not.
bool is_saved_link(std::string_view uri) { return uri.starts_with("blob:") || uri.starts_with("data:"); }

}  // namespace app
