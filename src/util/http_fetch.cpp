// One curl easy handle per fetch; the body goes straight from curl's buffer to the file.
#include "util/http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <span>

#include "util/free_name.h"
#include "util/staged_file.h"

namespace util {
namespace {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    int fd = -1;
    int write_error = 0;        // errno of a failed write to the file
    std::string status_reason;  // reason phrase of the last status line seen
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
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->status_reason.clear();
        if (auto code_start = line.find(' '); code_start != std::string_view::npos) {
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
std::expected<void, std::string> check_url(const std::string& url) {
    std::unique_ptr<CURLU, CurlUrlCleanup> parsed(curl_url());
    if (!parsed) return std::unexpected("out of memory");
    if (CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK)
        return std::unexpected("invalid URL \"" + url + "\": " + curl_url_strerror(code));
    char* raw_scheme = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0);
    std::unique_ptr<char, CurlFree> scheme(raw_scheme);
    const std::string_view name = scheme ? scheme.get() : "";
    if (name != "http" && name != "https")
        return std::unexpected("unsupported URL scheme \"" + std::string(name) +
                               "\": only http and https can be downloaded");
    return {};
}

}  // namespace

std::expected<void, std::string> fetch_to_fd(const std::string& url, int fd, const FetchOptions& options) {
    init_curl_once();
    if (auto valid = check_url(url); !valid) return valid;

    std::unique_ptr<CURL, CurlEasyCleanup> handle(curl_easy_init());
    if (!handle) return std::unexpected("cannot start an HTTP transfer");
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.fd = fd;
    char error_buffer[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);  // a redirect loop must end
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for DNS time-outs
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);  // fewer, larger writes for big files
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) return {};
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        std::string text = "HTTP status " + std::to_string(status);
        if (!transfer.status_reason.empty()) text += " " + transfer.status_reason;
        return std::unexpected(text);
    }
    if (result == CURLE_WRITE_ERROR && transfer.write_error)
        return std::unexpected("cannot write the download: " + error_text(transfer.write_error));
    if (result == CURLE_OPERATION_TIMEDOUT && std::string_view(error_buffer).starts_with("Operation too slow"))
        return std::unexpected("the transfer stalled: no data for " + std::to_string(options.stall_limit.count()) +
                               " s");
    return std::unexpected(error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(result)));
}

}  // namespace util
