// Downloads that WebKit starts by itself (an attachment response, a form post answered with a
// file, a type the view cannot show), handed to the application. The shell only carries
// WebKit's signals; where the file goes and what the user is told is the application's.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace shell {

// The application's side of one engine download. Its calls come on the main thread, in order:
// destination() at most once, then failed() or finished(), at most one of the two.
class EngineDownload {
public:
    virtual ~EngineDownload() = default;
    // The file WebKit is to create and write (it must not exist yet), or nothing to cancel.
    virtual std::optional<std::filesystem::path> destination(std::string_view suggested_name) = 0;
    // The download failed or was cancelled by someone else than the application. `length` is
    // the bytes the whole file would take, as far as known (0 when not): the engine says nothing
    // of a full disk under a blob: or data: download (it reports a cancelled load, and its
    // partial file is gone by now), so the free space against the length is all that tells.
    virtual void failed(std::string_view why, std::uint64_t length) = 0;
    // The download failed on the server's HTTP error answer (`status`, 400 and above), in place
    // of failed().
    virtual void refused(long /*status*/, std::string_view why) { failed(why, 0); }
    // The engine is done with the file at the destination, having received `length` bytes for it
    // (0 when it does not say). The file may still be short: a data: download cut off by a full
    // disk is reported finished.
    virtual void finished(std::uint64_t length = 0) = 0;
};

// Called as WebKit starts a download, with the address it fetches. A null result cancels the
// download as soon as WebKit asks where to write it.
using ViewDownloadHandler = std::function<std::unique_ptr<EngineDownload>(std::string_view uri)>;

// Called for a link that the page follows, with its address: true makes the view save what the
// link leads to, as a download, instead of showing it.
using LinkDownloadRule = std::function<bool(std::string_view uri)>;

// Hands every download that `view` starts to `handler`; `started` runs once the handler has it.
// Call once, on the main thread, after the view is built.
void route_engine_downloads(WebKitWebView* view, ViewDownloadHandler handler, std::function<void()> started = {});

// For the view's one decide-policy handler (see new_windows.h): turns the links that `rule` names
// into downloads, and saves every main-frame answer that is a file (an attachment, or of a type
// the view cannot show) whatever its address. Whether it made the decision a download.
bool decide_download(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, const LinkDownloadRule& rule);

}  // namespace shell
