// Dispatch by exact name, and the two download commands, which run the one download flow.
#include "app/invoke.h"

#include <atomic>
#include <future>
#include <memory>

#include "app/downloads.h"
#include "app/window.h"
#include "shell/tasks.h"
#include "util/free_name.h"
#include "util/http_fetch.h"
#include "util/json.h"

namespace app {
namespace {

std::atomic<long> stall_limit_seconds{60};

using Answer = std::function<void(std::expected<void, std::string>)>;

template <class Decode, class Command>
void spawn_command(shell::CommandMessage message, Decode decode, Command command) {
    // std::function needs a copyable task; the message, with its one-shot reply, is not.
    auto owned = std::make_shared<shell::CommandMessage>(std::move(message));
    shell::spawn_task([owned, decode, command] {
        auto params = decode(owned->args_json);
        if (!params) return owned->reply.reject(std::move(params.error()));
        if (!owned->app) return owned->reply.reject("the application is not available");
        command(owned->app, std::move(*params), [owned](std::expected<void, std::string> done) {
            if (done) {
                owned->reply.resolve("null");
            } else {
                owned->reply.reject(std::move(done.error()));
            }
        });
    });
}

// A page that a link to a file turned out to be: the main window shows it.
void show_page(shell::ScriptEvaluator& app, const std::string& url) {
    std::string script = "window.location.assign(";
    util::json::append_quoted(script, url);
    app.evaluate_script(kMainWindowLabel, script + ");");
}

void run_binary_download(const std::shared_ptr<shell::ScriptEvaluator>& app, BinaryDownloadParams params,
                         const Answer& answer) {
    answer(download_file_by_binary(*app, params));
}

}  // namespace

void dispatch_command(shell::CommandMessage message) {
    if (message.name == "download_file_by_binary") {
        spawn_command(std::move(message), decode_binary_download_args, run_binary_download);
    } else if (message.name == "download_file") {
        spawn_command(std::move(message), decode_download_file_args, start_download_file);
    } else {
        message.reply.reject("command " + message.name + " not found");
    }
}

void start_download_file(const std::shared_ptr<shell::ScriptEvaluator>& app, DownloadFileParams params,
                         const std::function<void(std::expected<void, std::string>)>& answer) {
    // The answer decides whether the address is a file: a page is shown in the window instead,
    // and no notice speaks of a download.
    auto begun = Download::begin(*app, params.filename, Download::Writer::Us, Download::Start::WhenAnnounced);
    if (!begun) return answer(std::unexpected(std::move(begun.error())));
    auto download = std::make_shared<Download>(std::move(*begun));
    auto page = std::make_shared<std::atomic<bool>>(false);
    // The user's session on the site goes with the request; the fetch keeps each cookie to the
    // hosts it belongs to, also across redirects.
    util::FetchOptions options{.stall_limit = std::chrono::seconds(stall_limit_seconds.load()),
                               .cookies = app->cookies_for(kMainWindowLabel, params.url),
                               .accept_answer = [download, page](const util::AnswerHead& head) {
                                   if (util::answer_is_page(head)) {
                                       page->store(true);
                                       return false;
                                   }
                                   download->announce();
                                   return true;
                               }};
    const int fd = download->fd();
    std::string url = params.url;
    util::start_fetch(std::move(params.url), fd, std::move(options),
                      [app, download, answer, page, url = std::move(url)](util::FetchResult fetched) {
                          if (page->load()) {
                              download->drop();
                              // The call is answered before the window leaves the calling page.
                              answer({});
                              return show_page(*app, url);
                          }
                          if (!fetched) return answer(download->fail(std::move(fetched.error())));
                          answer(download->finish());
                      });
}

std::expected<void, std::string> download_file(shell::ScriptEvaluator& app, const DownloadFileParams& params) {
    // A handle that does not own the caller's evaluator, which outlives this call.
    std::shared_ptr<shell::ScriptEvaluator> borrowed(std::shared_ptr<void>(), &app);
    std::promise<std::expected<void, std::string>> answer;
    auto result = answer.get_future();
    start_download_file(borrowed, params,
                        [&answer](std::expected<void, std::string> done) { answer.set_value(std::move(done)); });
    return result.get();
}

std::expected<void, std::string> download_file_by_binary(shell::ScriptEvaluator& app,
                                                         const BinaryDownloadParams& params) {
    auto download = Download::begin(app, params.filename, Download::Writer::Us);
    if (!download) return std::unexpected(std::move(download.error()));
    if (auto written = util::write_all_to(download->fd(), params.binary); !written)
        return download->fail("cannot write the file: " + util::error_text(written.error()));
    return download->finish();
}

void stop_downloads() {
    util::shut_down_fetches();
    util::discard_all_staged_files();
}

void set_download_stall_limit(std::chrono::seconds limit) { stall_limit_seconds.store(limit.count()); }

}  // namespace app
