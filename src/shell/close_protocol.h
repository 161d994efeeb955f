// Closing a window whose page may have unsaved work: the page's beforeunload answers first, the
// user's choice in "Leave page?" decides, and a page that never answers does not keep the window.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shell {

// What the protocol needs of the page's view.
class ClosingPage {
public:
    // Asks the page to close as a close button does: the engine runs its beforeunload, which may
    // ask the user, and then reports "close" (CloseProtocol::view_closed); a page that it knows
    // has nothing to run may be closed within this call.
    virtual void try_close() = 0;
    // Calls `answered` once the page has handled everything sent to it before (its answer to
    // try_close among it), or never if the view goes first.
    virtual void when_page_answered(std::function<void()> answered) = 0;

protected:
    ~ClosingPage() = default;
};

class CloseProtocol {
public:
    // `close_window` takes the window down; it is called at most once.
    CloseProtocol(ClosingPage& page, std::function<void()> close_window,
                  std::chrono::milliseconds answer_limit = std::chrono::seconds(10));
    CloseProtocol(const CloseProtocol&) = delete;
    CloseProtocol& operator=(const CloseProtocol&) = delete;
    ~CloseProtocol();

    // A close that lets the page answer first; the window stays when the user chooses to stay.
    void close_asking_page();
    // Lets the page answer as close_asking_page does, without closing: `decided` gets true once
    // the page has agreed (it had nothing to ask, the user chose to leave, or it never answered
    // within the limit), false when the user chose to stay. A request that comes while the page
    // is asked already waits for the same answer; one that comes once the window is closing, or
    // while the protocol goes with its window, is answered true at once: nothing is left to keep.
    using Decided = std::function<void(bool leave)>;
    void ask_page(Decided decided);
    // A close that asks no one.
    void close();
    // The engine's "close" for the view: the page called window.close(), or the engine agreed
    // to a close. While a close waits for the page's own answer it decides nothing: the engine
    // gives up on a page that takes more than a few tens of milliseconds to answer, unsaved
    // work or not, and a busy machine is enough for that.
    void view_closed();
    // The page asks "Leave page?": the limit no longer runs, the user decides.
    void page_asks();
    // The user's answer to the page's question (or false when the question could not be shown).
    void user_answered(bool leave);

    bool is_closing() const { return closing_; }
    bool waits_for_page() const { return waiting_.has_value(); }

private:
    static gboolean on_answer_limit(gpointer self) noexcept;
    void stop_answer_limit();
    void page_answered();

    ClosingPage& page_;
    std::function<void()> close_window_;
    std::chrono::milliseconds answer_limit_;
    struct Waiting {
        bool stay = false;  // the page asked, and the user chose to stay
        std::vector<Decided> decided;
    };
    void decide(bool leave);

    std::optional<Waiting> waiting_;
    guint answer_limit_source_ = 0;
    bool closing_ = false;
    bool trying_ = false;               // inside the page's try_close
    bool closed_while_trying_ = false;  // the engine closed a page that had nothing to run
    // Held by the answers that are still due, so that one arriving after the protocol is gone
    // touches nothing.
    std::shared_ptr<CloseProtocol*> self_ = std::make_shared<CloseProtocol*>(this);
};

}  // namespace shell
