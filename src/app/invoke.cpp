// The commands by exact name, and the two download commands, which run the one download flow.
#include "app/invoke.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "app/downloads.h"
#include "app/launch.h"
#include "app/starts.h"
#include "app/window.h"
#include "shell/tasks.h"
#include "util/free_name.h"
#include "util/http_fetch.h"
#include "util/json.h"
#include "util/json_reader.h"

namespace app {
namespace {

std::atomic<long> stall_limit_seconds{60};

using Pages = std::shared_ptr<shell::ScriptEvaluator>;

void settle(shell::Reply& reply, std::expected<void, std::string> done) {
    if (done) return reply.resolve("null");
    reply.reject(std::move(done.error()));
}

// Decodes the call's argument object where it runs and hands the record to `command`, which
// settles the reply.
template <auto decode, auto command>
void decoded(shell::BridgeCall call) {
    auto params = decode(call.payload);
    if (!params) return call.reply.reject(std::move(params.error()));
    if (!call.pages) return call.reply.reject("the application is not available");
    command(std::move(call.pages), std::move(*params), std::move(call.reply));
}

// Moves the rest of the call to a worker.
template <void (*run)(shell::BridgeCall)>
void on_worker(shell::BridgeCall call) {
    // std::function needs a copyable task; the call, with its one-shot reply, is not.
    auto owned = std::make_shared<shell::BridgeCall>(std::move(call));
    shell::spawn_task([owned] { run(std::move(*owned)); });
}

void save_bytes(Pages pages, BinaryDownloadParams params, shell::Reply reply) {
    settle(reply, download_file_by_binary(*pages, params));
}

// The argument object of the launch and badge commands: {"params": {...}}.
template <class Params>
struct ParamsArgs {
    std::optional<Params> params;
};

template <auto ReadParams>
std::expected<util::json::read_target<ReadParams>, std::string> decode_params(std::string_view json,
                                                                              std::string_view command) {
    using Args = ParamsArgs<util::json::read_target<ReadParams>>;
    static constexpr std::array fields{
        util::json::field<&Args::params, util::json::read_optional<ReadParams>>("params")};
    util::json::Reader reader(json);
    Args args;
    const auto read = reader.read_root(
        [&](util::json::od::value& root) {
            return util::json::read_object(reader, root, args, "map", fields, util::json::Null::value);
        },
        "map");
    if (!read)
        return std::unexpected("invalid args `params` for command `" + std::string(command) +
                               "`: " + read.error().reason);
    if (!args.params) return std::unexpected("command " + std::string(command) + " missing required key params");
    return std::move(*args.params);
}

struct LaunchFileParams {
    double id = 0;
};

util::json::Status read_launch_file_params(util::json::Reader& reader, util::json::od::value& v,
                                           LaunchFileParams& out) {
    static constexpr std::array fields{util::json::field<&LaunchFileParams::id, util::json::read_f64>("id")};
    return util::json::read_record(reader, v, out, "struct LaunchFileParams", fields,
                                   util::json::TooLong::fewer_elements);
}

struct BadgeParams {
    std::optional<double> count;  // none: the badge is cleared
};

util::json::Status read_badge_params(util::json::Reader& reader, util::json::od::value& v, BadgeParams& out) {
    static constexpr std::array fields{
        util::json::field<&BadgeParams::count, util::json::read_optional<util::json::read_f64>>("count")};
    return util::json::read_object(reader, v, out, "a map", fields, util::json::Null::absent);
}

// What a page's launchQueue gets: the launches that no page has taken yet.
void take_launches(shell::BridgeCall call) { call.reply.resolve(LaunchFiles::to_json(launch_files().take())); }

// A launched file's bytes, as base64 in a JSON string; only files that a launch handed out.
void read_launched_file(shell::BridgeCall call) {
    constexpr std::size_t kLimit = std::size_t{256} << 20;
    auto params = decode_params<read_launch_file_params>(call.payload, call.command);
    if (!params) return call.reply.reject(std::move(params.error()));
    const auto id = params->id;
    const auto file = id >= 1 && id == std::floor(id) && id < 9.0e15
                          ? launch_files().find(static_cast<std::uint64_t>(id))
                          : std::nullopt;
    if (!file) return call.reply.reject("no launched file has the id " + util::json::format_f64(id));
    auto bytes = read_launch_file(*file, kLimit);
    if (!bytes) return call.reply.reject(std::move(bytes.error()));
    g_autofree char* encoded = g_base64_encode(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    std::string json;
    util::json::append_quoted(json, encoded);
    call.reply.resolve(std::move(json));
}

void set_app_badge(shell::BridgeCall call) {
    auto params = decode_params<read_badge_params>(call.payload, call.command);
    if (!params) return call.reply.reject(std::move(params.error()));
    const std::optional<double> count = params->count;
    if (count && (!(*count >= 0) || *count > 9.0e15 || *count != std::floor(*count)))
        return call.reply.reject("the badge's count must be a whole number, 0 or more");
    Badge* badge = app_badge();
    if (!badge) return call.reply.reject("the application is not available");
    if (count)
        badge->set_by_page(static_cast<long>(*count));
    else
        badge->clear_by_page();
    call.reply.resolve("null");
}

// A command as the page names it in "cmd", and how it starts on the main thread.
struct Command {
    std::string_view name;
    void (*start)(shell::BridgeCall call);
};

// A byte array can hold millions of numbers, so it is read on a worker. A URL download's
// argument is two strings, read at once: its cookies are asked for on the main thread.
constexpr Command kCommands[] = {
    {"download_file_by_binary", on_worker<decoded<decode_binary_download_args, save_bytes>>},
    {"download_file", decoded<decode_download_file_args, start_download_file>},
    {"launch_params", take_launches},
    // The file is read on a worker: it may be large, or on a slow disk.
    {"launch_file", on_worker<read_launched_file>},
    {"set_app_badge", set_app_badge},
};

// A page that a link to a file turned out to be: the main window shows it.
void show_page(shell::ScriptEvaluator& pages, const std::string& url) {
    std::string script = "window.location.assign(";
    util::json::append_quoted(script, url);
    pages.evaluate_script(kMainWindowLabel, script + ");");
}

// The worker's half of a URL download: stages the file and hands the transfer, with the user's
// session, to the fetch thread, which settles the reply.
void fetch_into_download(Pages pages, DownloadFileParams params, std::vector<util::HttpCookie> cookies,
                         shell::Reply reply) {
    // The answer decides whether the address is a file: a page is shown in the window instead,
    // and no notice speaks of a download.
    auto begun = Download::begin(*pages, params.filename, Download::Writer::Us, Download::Start::WhenAnnounced);
    if (!begun) return reply.reject(std::move(begun.error()));
    auto download = std::make_shared<Download>(std::move(*begun));
    auto page = std::make_shared<std::atomic<bool>>(false);
    auto for_the_view = std::make_shared<std::atomic<bool>>(false);
    auto answer = std::make_shared<shell::Reply>(std::move(reply));
    // The fetch keeps each cookie to the hosts it belongs to, also across redirects.
    util::FetchOptions options{.stall_limit = std::chrono::seconds(stall_limit_seconds.load()),
                               .cookies = std::move(cookies),
                               .accept_answer =
                                   [download, page](const util::AnswerHead& head) {
                                       if (util::answer_is_page(head)) {
                                           page->store(true);
                                           return false;
                                       }
                                       download->announce();
                                       return true;
                                   },
                               .error_status =
                                   [for_the_view](long status) {
                                       if (util::asks_for_credentials(status)) for_the_view->store(true);
                                   }};
    const int fd = download->fd();
    std::string url = params.url;
    util::start_fetch(std::move(params.url), fd, std::move(options),
                      [pages, download, answer, page, for_the_view, url = std::move(url),
                       filename = std::move(params.filename)](util::FetchResult fetched) {
                          if (page->load()) {
                              download->drop();
                              // The call is answered before the window leaves the calling page.
                              answer->resolve("null");
                              return show_page(*pages, url);
                          }
                          // The session's HTTP authentication is the view's alone: its own download
                          // carries it, and tells the user about the download from its start (no
                          // notice has been shown yet: an error answer is never announced).
                          if (for_the_view->load()) {
                              download->drop();
                              return download_in_main_view(pages, url, filename, std::move(*answer));
                          }
                          if (!fetched) return settle(*answer, download->fail(std::move(fetched.error())));
                          settle(*answer, download->finish());
                      });
}

}  // namespace

void dispatch_command(shell::BridgeCall call) {
    const auto* command = std::ranges::find(kCommands, std::string_view(call.command), &Command::name);
    if (command == std::end(kCommands)) return call.reply.reject("command " + call.command + " not found");
    command->start(std::move(call));
}

void start_download_file(Pages pages, DownloadFileParams params, shell::Reply reply) {
    struct Pending {
        Pages pages;
        DownloadFileParams params;
        shell::Reply reply;
    };
    auto pending = std::make_shared<Pending>(std::move(pages), std::move(params), std::move(reply));
    // The user's session on the site goes with the request. The cookies come on the main thread;
    // staging the file touches the disk, so that goes to a worker with them.
    pending->pages->read_cookies(kMainWindowLabel, pending->params.url,
                                 [pending](std::vector<util::HttpCookie> cookies) {
                                     shell::spawn_task([pending, cookies = std::move(cookies)]() mutable {
                                         fetch_into_download(std::move(pending->pages), std::move(pending->params),
                                                             std::move(cookies), std::move(pending->reply));
                                     });
                                 });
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
    forget_handed_over_downloads();
    util::discard_all_staged_files();
}

void set_download_stall_limit(std::chrono::seconds limit) { stall_limit_seconds.store(limit.count()); }

}  // namespace app
