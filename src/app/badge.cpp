// The dock count's two sources, and when a change is worth a signal.
#include "app/badge.h"

#include <charconv>

namespace app {

std::optional<long> title_count(std::string_view title) {
    if (!title.starts_with('(')) return std::nullopt;
    long count = 0;
    const char* digits = title.data() + 1;
    const char* end = title.data() + title.size();
    const auto [after, error] = std::from_chars(digits, end, count);
    if (error != std::errc() || after == digits || count < 0) return std::nullopt;
    const char* close = after < end && *after == '+' ? after + 1 : after;
    if (close == end || *close != ')') return std::nullopt;
    if (count == 0) return std::nullopt;
    return count;
}

void Badge::set_by_page(long count) {
    page_count_ = count > 0 ? std::optional<long>(count) : std::nullopt;
    if (count <= 0) title_count_.reset();  // the page has said there is nothing to count
    update();
}

void Badge::clear_by_page() {
    page_count_.reset();
    title_count_.reset();
    update();
}

void Badge::title_changed(std::string_view title) {
    title_count_ = title_count(title);
    update();
}

void Badge::update() {
    const std::optional<long> count = page_count_ ? page_count_ : title_count_;
    if (count == shown_) return;
    shown_ = count;
    if (show_) show_(count);
}

}  // namespace app
