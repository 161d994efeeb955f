#include "shell/close_protocol.h"

#include <utility>

namespace shell {

CloseProtocol::CloseProtocol(ClosingPage& page, std::function<void()> close_window,
                             std::chrono::milliseconds answer_limit)
    : page_(page), close_window_(std::move(close_window)), answer_limit_(answer_limit) {}

CloseProtocol::~CloseProtocol() {
    *self_ = nullptr;
    stop_answer_limit();
    if (auto waiting = std::exchange(waiting_, std::nullopt))
        for (auto& decided : waiting->decided) decided(true);
}

void CloseProtocol::close_asking_page() {
    if (waiting_ || closing_) return;  // the page has this close already, or it is decided
    // Not while the protocol goes with its window, which answers everyone that waits.
    ask_page([weak = std::weak_ptr<CloseProtocol*>(self_)](bool leave) {
        if (auto self = weak.lock(); self && *self && leave) (*self)->close();
    });
}

void CloseProtocol::ask_page(Decided decided) {
    if (closing_) return decided(true);
    if (waiting_) return waiting_->decided.push_back(std::move(decided));
    trying_ = true;
    closed_while_trying_ = false;
    page_.try_close();
    trying_ = false;
    // The engine closed a page that had no beforeunload to run, or the close was decided meanwhile.
    if (closed_while_trying_ || closing_) return decided(true);
    waiting_ = Waiting{};
    waiting_->decided.push_back(std::move(decided));
    // A page that neither answers nor asks within the limit (a hung web process) does not keep
    // the window open: it closes as if the page had agreed.
    answer_limit_source_ = g_timeout_add(static_cast<guint>(answer_limit_.count()), on_answer_limit, this);
    page_.when_page_answered([weak = std::weak_ptr<CloseProtocol*>(self_)] {
        if (auto self = weak.lock(); self && *self) (*self)->page_answered();
    });
}

void CloseProtocol::close() {
    if (std::exchange(closing_, true)) return;
    stop_answer_limit();
    close_window_();
    // Whoever still waits learns that nothing is left to keep.
    if (auto waiting = std::exchange(waiting_, std::nullopt))
        for (auto& decided : waiting->decided) decided(true);
}

void CloseProtocol::view_closed() {
    if (trying_) {
        closed_while_trying_ = true;
        return;
    }
    if (!waiting_) close();
}

void CloseProtocol::page_asks() { stop_answer_limit(); }

void CloseProtocol::user_answered(bool leave) {
    if (waiting_) waiting_->stay = !leave;
}

void CloseProtocol::page_answered() {
    // By now the page has asked and the user has answered, or it had nothing to ask.
    decide(!(waiting_ && waiting_->stay));
}

void CloseProtocol::decide(bool leave) {
    stop_answer_limit();
    auto waiting = std::exchange(waiting_, std::nullopt);
    if (!waiting) return;
    for (auto& decided : waiting->decided) decided(leave);
}

gboolean CloseProtocol::on_answer_limit(gpointer self) noexcept {
    auto* protocol = static_cast<CloseProtocol*>(self);
    protocol->answer_limit_source_ = 0;
    protocol->decide(true);
    return G_SOURCE_REMOVE;
}

void CloseProtocol::stop_answer_limit() {
    if (answer_limit_source_) g_source_remove(std::exchange(answer_limit_source_, 0));
}

}  // namespace shell
