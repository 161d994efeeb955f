// Dispatch by exact name, and the download commands: each saves through a staged file, so a
// failed download leaves nothing and the free name is claimed only by a complete file.
#include "app/invoke.h"

#include <atomic>
#include <memory>

#include "shell/tasks.h"
#include "util/download_message.h"
#include "util/download_target.h"
#include "util/http_fetch.h"
#include "util/staged_file.h"

namespace app {
namespace {

using util::DownloadMessageKind;

std::atomic<long> stall_limit_seconds{60};

std::unexpected<std::string> fail(shell::ScriptEvaluator& app, std::string error) {
    util::show_download_toast(app, DownloadMessageKind::Failure);
    return std::unexpected(std::move(error));
}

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
    util::show_download_toast(app, DownloadMessageKind::Start);
    auto target = util::resolve_download_target(params.filename);
    if (!target) return fail(app, target.error());
    auto staged = util::StagedFile::create_in(target->dir);
    if (!staged) return fail(app, staged.error());
    const util::FetchOptions options{.stall_limit = std::chrono::seconds(stall_limit_seconds.load())};
    if (auto fetched = util::fetch_to_fd(params.url, staged->fd(), options); !fetched)
        return fail(app, fetched.error());
    if (auto placed = staged->publish(target->name); !placed) return fail(app, placed.error());
    util::show_download_toast(app, DownloadMessageKind::Success);
    return {};
}

std::expected<void, std::string> download_file_by_binary(shell::ScriptEvaluator& app,
                                                         const BinaryDownloadParams& params) {
    util::show_download_toast(app, DownloadMessageKind::Start);
    auto target = util::resolve_download_target(params.filename);
    if (!target) return fail(app, target.error());
    auto staged = util::StagedFile::create_in(target->dir);
    if (!staged) return fail(app, staged.error());
    if (auto written = staged->write_all(params.binary); !written) return fail(app, written.error());
    if (auto placed = staged->publish(target->name); !placed) return fail(app, placed.error());
    util::show_download_toast(app, DownloadMessageKind::Success);
    return {};
}

void set_download_stall_limit(std::chrono::seconds limit) { stall_limit_seconds.store(limit.count()); }

}  // namespace app
