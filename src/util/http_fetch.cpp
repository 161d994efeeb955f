// libcurl's multi interface on one thread of our own: any number of transfers share it, each
// streaming from curl's buffer straight to its file, and all of them can be cancelled at once.
#include "util/http_fetch.h"

#include <glib.h>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "util/curl_library.h"
#include "util/free_name.h"
#include "util/guarded.h"
#include "util/staged_file.h"

namespace util {
namespace {

// libcurl's functions; start_fetch has loaded them before anything here runs.
const CurlLibrary& curl() { return **curl_library(); }

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl().easy_cleanup(handle); }
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const noexcept { curl().url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const noexcept { curl().free(text); }
};

// One transfer: its handle, its file and what its callbacks learn.
struct Transfer {
    std::unique_ptr<CURL, CurlEasyCleanup> handle;
    int fd = -1;
    int write_error = 0;        // errno of a failed write to the file
    std::string status_reason;  // reason phrase of the last status line seen
    AnswerHead head;            // of the answer whose header lines are coming in
    bool answer_refused = false;
    char error_buffer[CURL_ERROR_SIZE] = "";
    FetchOptions options;
    FetchDone done;
};

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data), size * count);
    if (auto written = write_all_to(transfer->fd, bytes); !written) {
        transfer->write_error = written.error();
        return 0;  // makes curl stop with a write error
    }
    return bytes.size();
}

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found"), so that an error
// status can be reported in words; HTTP/2 carries none.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool starts_with_word(std::string_view text, std::string_view lower_word) {
    if (text.size() < lower_word.size()) return false;
    for (size_t i = 0; i < lower_word.size(); ++i)
        if (g_ascii_tolower(text[i]) != lower_word[i]) return false;
    return true;
}

// The value of a header line of this name ("Content-Type: x" -> "x"), or nothing.
std::optional<std::string_view> header_value(std::string_view line, std::string_view lower_name) {
    if (line.size() <= lower_name.size() || line[lower_name.size()] != ':' || !starts_with_word(line, lower_name))
        return std::nullopt;
    return trimmed(line.substr(lower_name.size() + 1));
}

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // The blank line that ends an answer's head: the body, if this answer's is saved, comes next.
    if (trimmed(line).empty()) {
        const long status = transfer->head.status;
        if (status >= 200 && status < 300 && transfer->options.accept_answer) {
            const bool accepted = guarded("deciding about a download's answer failed", false,
                                          [&] { return transfer->options.accept_answer(transfer->head); });
            if (!accepted) {
                transfer->answer_refused = true;
                return 0;  // makes curl stop with a write error
            }
        }
        return size * count;
    }
    if (auto type = header_value(line, "content-type")) transfer->head.content_type = *type;
    if (auto disposition = header_value(line, "content-disposition")) transfer->head.content_disposition = *disposition;
    if (line.starts_with("HTTP/")) {
        transfer->status_reason.clear();
        transfer->head = {};
        if (auto code_start = line.find(' '); code_start != std::string_view::npos) {
            transfer->head.status = std::strtol(std::string(line.substr(code_start + 1, 3)).c_str(), nullptr, 10);
            if (auto reason_start = line.find(' ', code_start + 1); reason_start != std::string_view::npos) {
                std::string_view reason = line.substr(reason_start + 1);
                while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
                transfer->status_reason = reason;
            }
        }
    }
    return size * count;
}

// The URL must be absolute and http or https: a page must not be able to have a local file
// (file:) or another protocol's resource copied into the download directory.
FetchResult check_url(const std::string& url) {
    std::unique_ptr<CURLU, CurlUrlCleanup> parsed(curl().url());
    if (!parsed) return std::unexpected("out of memory");
    if (CURLUcode code = curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK)
        return std::unexpected("invalid URL \"" + url + "\": " + curl().url_strerror(code));
    char* raw_scheme = nullptr;
    curl().url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0);
    std::unique_ptr<char, CurlFree> scheme(raw_scheme);
    const std::string_view name = scheme ? scheme.get() : "";
    if (name != "http" && name != "https")
        return std::unexpected("unsupported URL scheme \"" + std::string(name) +
                               "\": only http and https can be downloaded");
    return {};
}

// The cookie in the Netscape cookie-file form that libcurl's cookie engine reads, which keeps
// each cookie to its own domain, path and scheme; nothing for a cookie that form cannot carry.
std::optional<std::string> cookie_file_line(const HttpCookie& cookie) {
    for (const std::string* field : {&cookie.name, &cookie.value, &cookie.domain, &cookie.path})
        for (char c : *field)
            if (c == '\t' || c == '\n' || c == '\r' || c == '\0') return std::nullopt;
    if (cookie.name.empty() || cookie.domain.empty() || cookie.domain == ".") return std::nullopt;
    const bool subdomains = cookie.domain.starts_with('.');
    return (cookie.http_only ? "#HttpOnly_" : "") + cookie.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" +
           (cookie.path.empty() ? "/" : cookie.path) + "\t" + (cookie.secure ? "TRUE" : "FALSE") + "\t" +
           std::to_string(cookie.expires) + "\t" + cookie.name + "\t" + cookie.value;
}

FetchResult outcome(Transfer& transfer, CURLcode result) {
    if (result == CURLE_OK) return {};
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl().easy_getinfo(transfer.handle.get(), CURLINFO_RESPONSE_CODE, &status);
        if (transfer.options.error_status)
            guarded("reporting a download's error status failed", [&] { transfer.options.error_status(status); });
        std::string text = "HTTP status " + std::to_string(status);
        if (!transfer.status_reason.empty()) text += " " + transfer.status_reason;
        return std::unexpected(text);
    }
    if (transfer.answer_refused) return std::unexpected("the answer was refused: " + transfer.head.content_type);
    if (result == CURLE_WRITE_ERROR && transfer.write_error)
        return std::unexpected("cannot write the download: " + error_text(transfer.write_error));
    if (result == CURLE_OPERATION_TIMEDOUT && std::string_view(transfer.error_buffer).starts_with("Operation too slow"))
        return std::unexpected("the transfer stalled: no data for " +
                               std::to_string(transfer.options.stall_limit.count()) + " s");
    return std::unexpected(transfer.error_buffer[0] ? std::string(transfer.error_buffer)
                                                    : std::string(curl().easy_strerror(result)));
}

FetchResult set_up(Transfer& transfer, const std::string& url) {
    const CurlLibrary& api = curl();
    transfer.handle.reset(api.easy_init());
    if (!transfer.handle) return std::unexpected("cannot start an HTTP transfer");
    CURL* handle = transfer.handle.get();
    api.easy_setopt(handle, CURLOPT_URL, url.c_str());
    api.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    api.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);  // a redirect loop must end
    api.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    api.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for DNS time-outs off the main thread
    api.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(transfer.options.stall_limit.count()));
    // Fewer, larger writes for big files, yet small enough that hundreds of transfers at once
    // stay within a few tens of MiB.
    api.easy_setopt(handle, CURLOPT_BUFFERSIZE, 128L * 1024L);
    api.easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_buffer);
    api.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    api.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    api.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    api.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    api.easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
    for (const HttpCookie& cookie : transfer.options.cookies)
        if (auto line = cookie_file_line(cookie)) api.easy_setopt(handle, CURLOPT_COOKIELIST, line->c_str());
    return {};
}

struct CurlMultiCleanup {
    void operator()(CURLM* multi) const noexcept { curl().multi_cleanup(multi); }
};

// The fetch thread and the transfers handed to it.
class FetchLoop {
public:
    static FetchLoop& shared() {
        // Never destroyed: a task may still hand over a transfer while the process exits.
        static FetchLoop* loop = new FetchLoop;
        return *loop;
    }

    void start(std::unique_ptr<Transfer> transfer) {
        bool closing;
        {
            std::lock_guard lock(mutex_);
            closing = closed_;
            if (!closed_ && !multi_) multi_.reset(curl().multi_init());
            if (!closed_ && multi_) {
                if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
                incoming_.push_back(std::move(transfer));
                curl().multi_wakeup(multi_.get());
                return;
            }
        }
        transfer->done(std::unexpected(closing ? "the download was cancelled: the app is closing"
                                               : "cannot start an HTTP transfer"));
    }

    void shut_down() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            if (multi_) curl().multi_wakeup(multi_.get());
            thread = std::move(thread_);
        }
        if (thread.joinable()) thread.join();
    }

private:
    FetchLoop() = default;

    static void finish(Transfer& transfer, FetchResult result) noexcept {
        guarded("finishing a download failed", [&] { transfer.done(std::move(result)); });
    }

    void run() {
        CURLM* multi = multi_.get();
        std::map<CURL*, std::unique_ptr<Transfer>> running;
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            bool closed;
            {
                std::lock_guard lock(mutex_);
                incoming.swap(incoming_);
                closed = closed_;
            }
            for (auto& transfer : incoming) {
                CURL* handle = transfer->handle.get();
                if (closed || curl().multi_add_handle(multi, handle) != CURLM_OK) {
                    finish(*transfer, std::unexpected(closed ? "the download was cancelled: the app is closing"
                                                             : "cannot start an HTTP transfer"));
                    continue;
                }
                running.emplace(handle, std::move(transfer));
            }
            if (closed) {
                for (auto& [handle, transfer] : running) {
                    curl().multi_remove_handle(multi, handle);
                    finish(*transfer, std::unexpected("the download was cancelled: the app is closing"));
                }
                return;
            }
            int still_running = 0;
            curl().multi_perform(multi, &still_running);
            int left = 0;
            while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* handle = message->easy_handle;
                const CURLcode result = message->data.result;
                auto found = running.find(handle);
                if (found == running.end()) continue;
                std::unique_ptr<Transfer> transfer = std::move(found->second);
                running.erase(found);
                curl().multi_remove_handle(multi, handle);
                finish(*transfer, outcome(*transfer, result));
            }
            // Woken at once by a new transfer or by shut_down; curl's own time-outs bound the rest.
            curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    std::unique_ptr<CURLM, CurlMultiCleanup> multi_;  // made with the first transfer: libcurl is loaded then
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace

bool answer_is_page(const AnswerHead& head) {
    std::string_view type = trimmed(std::string_view(head.content_type).substr(0, head.content_type.find(';')));
    const bool document = (type.size() == 9 && starts_with_word(type, "text/html")) ||
                          (type.size() == 21 && starts_with_word(type, "application/xhtml+xml"));
    return document && !starts_with_word(trimmed(head.content_disposition), "attachment");
}

bool asks_for_credentials(long status) { return status == 401 || status == 407; }

void start_fetch(std::string url, int fd, FetchOptions options, FetchDone done) {
    if (auto library = curl_library(); !library) return done(std::unexpected(library.error()));
    if (auto valid = check_url(url); !valid) return done(std::move(valid));
    auto transfer = std::make_unique<Transfer>();
    transfer->fd = fd;
    transfer->options = std::move(options);
    transfer->done = std::move(done);
    if (auto ready = set_up(*transfer, url); !ready) return transfer->done(std::move(ready));
    FetchLoop::shared().start(std::move(transfer));
}

FetchResult fetch_to_fd(const std::string& url, int fd, const FetchOptions& options) {
    auto answer = std::make_shared<std::promise<FetchResult>>();
    auto result = answer->get_future();
    start_fetch(url, fd, options, [answer](FetchResult outcome) { answer->set_value(std::move(outcome)); });
    return result.get();
}

void shut_down_fetches() { FetchLoop::shared().shut_down(); }

}  // namespace util
