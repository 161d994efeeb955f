#include "shell/close_protocol.h"

#include <utility>

namespace shell {

CloseProtocol::CloseProtocol(ClosingPage& page, std::function<void()> close_window,
                             std::chrono::milliseconds answer_limit)
    : page_(page), close_window_(std::move(close_window)), answer_limit_(answer_limit) {}

CloseProtocol::~CloseProtocol() {
    *self_ = nullptr;
    stop_answer_limit();
}

void CloseProtocol::close_asking_page() {
    if (waiting_ || closing_) return;  // the page has this close already, or it is decided
    page_.try_close();
    if (closing_) return;  // the engine closed a page that had no beforeunload to run
    waiting_ = Waiting{};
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
    waiting_.reset();
    close_window_();
}

void CloseProtocol::view_closed() {
    if (!waiting_) close();
}

void CloseProtocol::page_asks() { stop_answer_limit(); }

void CloseProtocol::user_answered(bool leave) {
    if (waiting_) waiting_->stay = !leave;
}

void CloseProtocol::page_answered() {
    stop_answer_limit();
    // By now the page has asked and the user has answered, or it had nothing to ask.
    if (const auto answered = std::exchange(waiting_, std::nullopt); answered && !answered->stay) close();
}

gboolean CloseProtocol::on_answer_limit(gpointer self) noexcept {
    auto* protocol = static_cast<CloseProtocol*>(self);
    protocol->answer_limit_source_ = 0;
    protocol->close();
    return G_SOURCE_REMOVE;
}

void CloseProtocol::stop_answer_limit() {
    if (answer_limit_source_) g_source_remove(std::exchange(answer_limit_source_, 0));
}

}  // namespace shell
