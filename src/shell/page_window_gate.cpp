#include "shell/page_window_gate.h"

#include <utility>

namespace shell {

PageWindowGate::PageWindowGate(Actions actions) : actions_(std::move(actions)) {}

PageWindowGate::~PageWindowGate() { stop_blank_window_timeout(); }

void PageWindowGate::ready_to_show() {
    // A blank window that no address reaches soon is one the page writes into itself.
    if (awaits_first_address() && !blank_window_timeout_)
        blank_window_timeout_ = g_timeout_add(kBlankWindowMilliseconds, on_blank_window_timeout, this);
}

void PageWindowGate::first_address(NewWindowRoute route) {
    if (route == NewWindowRoute::Undecided) return;
    address_decided_ = true;
    stop_blank_window_timeout();
    if (route == NewWindowRoute::Browser) {
        awaiting_page_ = false;
        actions_.close();
    }
}

void PageWindowGate::committed(std::string_view uri) {
    if (awaiting_page_ && uri != "about:blank") open();
}

void PageWindowGate::download_started() {
    // Closing the window before the download has started would have taken the download with it.
    if (!awaiting_page_) return;
    awaiting_page_ = false;
    actions_.close();
}

gboolean PageWindowGate::on_blank_window_timeout(gpointer self) noexcept {
    auto* gate = static_cast<PageWindowGate*>(self);
    gate->blank_window_timeout_ = 0;
    // Still blank: shown all the same. It still waits for a page, and goes if a file or another
    // site comes.
    if (gate->awaits_first_address()) {
        gate->actions_.show();
    }
    return G_SOURCE_REMOVE;
}

void PageWindowGate::open() {
    awaiting_page_ = false;
    stop_blank_window_timeout();
    actions_.show();
}

void PageWindowGate::stop_blank_window_timeout() {
    if (blank_window_timeout_) g_source_remove(std::exchange(blank_window_timeout_, 0));
}

}  // namespace shell
