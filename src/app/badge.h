// The count that the app shows on the dock and the tray: what the page set with
// navigator.setAppBadge, else the count that leads its title ("(3) Inbox").
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace app {

// The count that leads a title: "(3) Inbox" is 3, "(12+) Mail" is 12; nothing when the title
// does not start with one.
std::optional<long> title_count(std::string_view title);

class Badge {
public:
    // Gets the count to show whenever it changes; nothing: show none.
    using Show = std::function<void(std::optional<long> count)>;
    explicit Badge(Show show) : show_(std::move(show)) {}

    // navigator.setAppBadge(count): the page's count wins over its title's until it is cleared.
    // Zero clears it, as the page's API says.
    void set_by_page(long count);
    void clear_by_page();
    void title_changed(std::string_view title);

private:
    void update();

    Show show_;
    std::optional<long> page_count_;
    std::optional<long> title_count_;
    std::optional<long> shown_;
};

}  // namespace app
