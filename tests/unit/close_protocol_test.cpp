// Closing a window whose page may have unsaved work, against a fake page: what the page and the
// user answer, in which order, decides whether the window goes.
#include "shell/close_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A page whose answers the test gives by hand. `closes_at_once` is a page the engine knows has no
// beforeunload to run: it closes the view within try_close.
class FakePage final : public shell::ClosingPage {
public:
    // Runs inside try_close, so a test can call back into the protocol before its request has
    // returned.
    std::function<void()> on_try_close;
    int tries = 0;
    // Callbacks the protocol has left with the page. They can outlive the protocol, so calling one
    // late must be harmless.
    std::vector<std::function<void()>> pending_answers;

    void try_close() override {
        ++tries;
        if (on_try_close) on_try_close();
    }
    void when_page_answered(std::function<void()> answered) override { pending_answers.push_back(answered); }

    // Empties the list before calling anything: a callback may register a new one, which would
    // otherwise change the vector during the loop. The new one then waits for the next answer().
    void answer() {
        auto answers = std::move(pending_answers);
        pending_answers.clear();
        for (auto& answered : answers) answered();
    }
};

// The order of the members matters. The protocol holds on to the page and to a lambda that counts
// in `closed`, so it is declared last and destroyed first. The lambda captures `this`, so a
// Closing must stay where it was made.
struct Closing {
    FakePage page;
    int closed = 0;
    shell::CloseProtocol protocol{page, [this] { ++closed; }, 50ms};
};

// Runs the default main context until `done` or the time is up.
void run_loop_for(
    std::chrono::milliseconds limit, const std::function<bool()>& done = [] { return false; }) {
    // The clock counts microseconds, so 200ms becomes 200000. The iteration does not block, which
    // lets the loop notice the deadline even when no source is ready.
    const gint64 end = g_get_monotonic_time() + std::chrono::microseconds(limit).count();
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// Plays each list of steps against a fresh protocol that has just been asked to close. In the
// fourth case the engine closes the view, the page asks, the user stays and the page answers: the
// window remains, because the engine's close did not count as consent.
TEST(CloseProtocolTest, WhatThePageAndTheUserAnswerDecides) {
    enum class Step { EngineCloses, PageAsks, UserLeaves, UserStays, PageAnswers };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool closed;
    };
    using enum Step;
    const std::vector<Case> cases{
        {"a page with nothing to ask closes once it has answered", {PageAnswers}, true},
        {"the user leaves", {PageAsks, UserLeaves, PageAnswers}, true},
        {"the user stays", {PageAsks, UserStays, PageAnswers}, false},
        // The engine gives up on a page that is slow to answer; the page's own answer decides.
        {"the engine's own close while the page asks is no answer",
         {EngineCloses, PageAsks, UserStays, PageAnswers},
         false},
        {"the engine's close before a page that agrees", {EngineCloses, PageAnswers}, true},
        {"nothing has answered yet", {PageAsks}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Closing closing;
        closing.protocol.close_asking_page();
        for (Step step : c.steps) {
            switch (step) {
                case EngineCloses:
                    closing.protocol.view_closed();
                    break;
                case PageAsks:
                    closing.protocol.page_asks();
                    break;
                case UserLeaves:
                    closing.protocol.user_answered(true);
                    break;
                case UserStays:
                    closing.protocol.user_answered(false);
                    break;
                case PageAnswers:
                    closing.page.answer();
                    break;
            }
        }
        EXPECT_EQ(closing.closed, c.closed ? 1 : 0);
        // The wait is over once the window has closed or the page has answered. With {PageAsks}
        // neither has happened, so it still waits; after UserStays and PageAnswers it does not.
        // The lists must not be empty, as back() needs an element.
        EXPECT_EQ(closing.protocol.waits_for_page(), !c.closed && c.steps.back() != PageAnswers);
    }
}

// A view_closed that arrives during try_close counts as agreement, unlike one that comes later.
// The protocol has to cope with this re-entry: after try_close returns it must notice that it is
// done and not register for an answer.
TEST(CloseProtocolTest, APageWithoutBeforeunloadClosesWithinTheRequest) {
    Closing closing;
    closing.page.on_try_close = [&] { closing.protocol.view_closed(); };
    closing.protocol.close_asking_page();
    EXPECT_EQ(closing.closed, 1);
    EXPECT_TRUE(closing.page.pending_answers.empty()) << "nothing to wait for";
    EXPECT_FALSE(closing.protocol.waits_for_page());
}

// A refusal ends that close completely. The next request calls try_close again, and this time the
// page answers without asking, so the window goes.
TEST(CloseProtocolTest, AfterTheUserStayedTheNextCloseAsksAgain) {
    Closing closing;
    closing.protocol.close_asking_page();
    closing.protocol.page_asks();
    closing.protocol.user_answered(false);
    closing.page.answer();
    closing.protocol.close_asking_page();
    EXPECT_EQ(closing.page.tries, 2);
    closing.page.answer();
    EXPECT_EQ(closing.closed, 1);
}

// The second request joins the first: the page gets one try_close, and its single answer closes
// the window once.
TEST(CloseProtocolTest, ASecondRequestWhileThePageAnswersIsTheSameClose) {
    Closing closing;
    closing.protocol.close_asking_page();
    closing.protocol.close_asking_page();
    EXPECT_EQ(closing.page.tries, 1);
    closing.page.answer();
    EXPECT_EQ(closing.closed, 1);
}

TEST(CloseProtocolTest, APageThatNeverAnswersClosesAfterTheLimit) {
    Closing closing;
    closing.protocol.close_asking_page();
    // The limit in Closing is 50ms. The 5s merely bounds a failing run, since the loop stops as
    // soon as the window has closed.
    run_loop_for(5s, [&] { return closing.closed > 0; });
    EXPECT_EQ(closing.closed, 1);
    closing.page.answer();  // a late answer changes nothing
    EXPECT_EQ(closing.closed, 1);
}

// Once page_asks has been called, the 50ms limit no longer applies. The loop runs for four times
// that long and the window must still be there.
TEST(CloseProtocolTest, TheLimitStopsOnceThePageAsks) {
    Closing closing;
    closing.protocol.close_asking_page();
    closing.protocol.page_asks();
    run_loop_for(200ms);
    EXPECT_EQ(closing.closed, 0) << "the user decides, however long it takes";
    closing.protocol.user_answered(true);
    closing.page.answer();
    EXPECT_EQ(closing.closed, 1);
}

// close() does not consult the page and overrides the question already under way. Afterwards a
// second close(), the page's late answer and a new request must all have no effect: one close, one
// try, and is_closing() stays true.
TEST(CloseProtocolTest, ACloseThatAsksNoOneEndsTheWaitAndHappensOnce) {
    Closing closing;
    closing.protocol.close_asking_page();
    closing.protocol.close();
    closing.protocol.close();
    closing.page.answer();
    closing.protocol.close_asking_page();
    EXPECT_EQ(closing.closed, 1);
    EXPECT_EQ(closing.page.tries, 1);
    EXPECT_TRUE(closing.protocol.is_closing());
}

// ask_page puts the same question as a close but only reports the result. Two askers share one
// try_close, and both must hear the user's choice.
TEST(CloseProtocolTest, AskingWithoutClosingTellsEveryoneWhoAskedAndClosesNothing) {
    struct Case {
        const char* name;
        bool user_leaves;
    };
    for (const Case& c : {Case{"the user leaves", true}, Case{"the user stays", false}}) {
        SCOPED_TRACE(c.name);
        Closing closing;
        std::vector<bool> answers;
        closing.protocol.ask_page([&](bool leave) { answers.push_back(leave); });
        closing.protocol.ask_page([&](bool leave) { answers.push_back(leave); });
        EXPECT_EQ(closing.page.tries, 1) << "one question for both";
        closing.protocol.page_asks();
        closing.protocol.user_answered(c.user_leaves);
        closing.page.answer();
        // Parentheses, not braces: two elements, each with the user's choice.
        EXPECT_EQ(answers, std::vector<bool>(2, c.user_leaves));
        EXPECT_EQ(closing.closed, 0);
    }
}

// The answer comes before ask_page returns, so a caller must have whatever its callback uses ready
// beforehand. Here view_closed ends the question and does not close the window.
TEST(CloseProtocolTest, APageWithNothingToAskAgreesAtOnce) {
    Closing closing;
    closing.page.on_try_close = [&] { closing.protocol.view_closed(); };
    std::vector<bool> answers;
    closing.protocol.ask_page([&](bool leave) { answers.push_back(leave); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(closing.closed, 0) << "asking closes nothing";
}

// Destroying the protocol with a question open answers it with true, so an asker is not left
// waiting. `answers` is declared outside the block because the callback writes to it during
// destruction.
TEST(CloseProtocolTest, AWindowThatGoesWhileItsPageIsAskedLetsTheAskerGoOn) {
    FakePage page;
    std::vector<bool> answers;
    {
        shell::CloseProtocol protocol(
            page, [] {}, 50ms);
        protocol.ask_page([&](bool leave) { answers.push_back(leave); });
    }
    EXPECT_EQ(answers, std::vector<bool>{true});
}

// Two things could still reach the destroyed protocol: the callback the page kept and the 50ms
// limit. The test sets off the first and waits three times the limit for the second. A close that
// was still pending is dropped, not carried out.
TEST(CloseProtocolTest, AnAnswerAfterTheWindowIsGoneTouchesNothing) {
    FakePage page;
    int closed = 0;
    {
        shell::CloseProtocol protocol(
            page, [&] { ++closed; }, 50ms);
        protocol.close_asking_page();
    }
    page.answer();
    run_loop_for(150ms);
    EXPECT_EQ(closed, 0);
}

}  // namespace
