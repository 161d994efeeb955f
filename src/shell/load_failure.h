// The app's own error page, shown where a page could not be loaded or kept crashing, and the
// retries that bring the page back by themselves once the site answers again.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shell {

enum class PageLanguage { English, Chinese };

// The user's language as LANG names it, read afresh on every call.
PageLanguage user_page_language();

enum class ErrorPageKind {
    Unreachable,  // the page's load failed: the address and the engine's words for why
    Crashed,      // the page's processes kept dying: the crash recovery gave up reloading it
};

struct ErrorPageContent {
    ErrorPageKind kind = ErrorPageKind::Unreachable;
    std::string_view app_name{};
    std::span<const std::uint8_t> icon_png{};  // none: the page shows no icon
    std::string_view reason{};                 // what failed, as the engine put it
    std::string_view uri{};                    // the address that failed
    PageLanguage language = PageLanguage::English;
};

// The page's markup. Every text of it that comes from outside is escaped, and it runs no script
// but its button's location.reload(), which the engine answers by loading the failed address.
std::string error_page(const ErrorPageContent& content);

// How long after the failure-th failure in a row of the same address the next retry starts
// (counting from 1): 2 s, doubled with each failure, never longer than a minute. A site that is
// down for long is not asked every few seconds, and one that comes back soon is back soon.
inline constexpr std::chrono::seconds kFirstRetryDelay{2};
inline constexpr std::chrono::seconds kLongestRetryDelay{60};
std::chrono::seconds retry_delay(int failures);

// From now on, a failed main-frame load of the view shows the error page under the failed
// address, retried as retry_delay says and at once when the network comes back, until a page
// loads. Ctrl+R and F5 on the error page retry at once. `app_name` names the app on its pages.
void recover_from_load_failures(WebKitWebView* view, std::string app_name);

// Shows the crash variant of the error page under `uri` (the page that kept crashing); it is
// not retried by itself.
void show_crash_error_page(WebKitWebView* view, std::string_view uri);

}  // namespace shell
