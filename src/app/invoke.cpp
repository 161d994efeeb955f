// Dispatch by exact name, and the two download commands, which run the one download flow.
#include "app/invoke.h"

#include <atomic>
#include <memory>

#include "app/downloads.h"
#include "shell/tasks.h"
#include "util/free_name.h"
#include "util/http_fetch.h"

namespace app {
namespace {

std::atomic<long> stall_limit_seconds{60};

template <class Decode, class Command>
void run_command(shell::CommandMessage& message, Decode decode, Command command) {
    auto params = decode(message.args_json);
    if (!params) return message.reply.reject(std::move(params.error()));
    if (!message.app) return message.reply.reject("the application is not available");
    if (auto done = command(*message.app, *params); done) {
        message.reply.resolve("null");
    } else {
        message.reply.reject(std::move(done.error()));
    }
}

template <class Decode, class Command>
void spawn_command(shell::CommandMessage message, Decode decode, Command command) {
    // std::function needs a copyable task; the message, with its one-shot reply, is not.
    auto owned = std::make_shared<shell::CommandMessage>(std::move(message));
    shell::spawn_task([owned, decode, command] { run_command(*owned, decode, command); });
}

}  // namespace

void dispatch_command(shell::CommandMessage message) {
    if (message.name == "download_file_by_binary") {
        spawn_command(std::move(message), decode_binary_download_args, download_file_by_binary);
    } else if (message.name == "download_file") {
        spawn_command(std::move(message), decode_download_file_args, download_file);
    } else {
        message.reply.reject("command " + message.name + " not found");
    }
}

std::expected<void, std::string> download_file(shell::ScriptEvaluator& app, const DownloadFileParams& params) {
    auto download = Download::begin(app, params.filename, Download::Writer::Us);
    if (!download) return std::unexpected(std::move(download.error()));
    const util::FetchOptions options{.stall_limit = std::chrono::seconds(stall_limit_seconds.load())};
    if (auto fetched = util::fetch_to_fd(params.url, download->fd(), options); !fetched)
        return download->fail(std::move(fetched.error()));
    return download->finish();
}

std::expected<void, std::string> download_file_by_binary(shell::ScriptEvaluator& app,
                                                         const BinaryDownloadParams& params) {
    auto download = Download::begin(app, params.filename, Download::Writer::Us);
    if (!download) return std::unexpected(std::move(download.error()));
    if (auto written = util::write_all_to(download->fd(), params.binary); !written)
        return download->fail("cannot write the file: " + util::error_text(written.error()));
    return download->finish();
}

void set_download_stall_limit(std::chrono::seconds limit) { stall_limit_seconds.store(limit.count()); }

}  // namespace app
