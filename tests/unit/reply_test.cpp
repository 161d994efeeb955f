// A page call is answered exactly once, whatever path the handler takes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "shell/command.h"

namespace {

using shell::Reply;

struct Recorder {
    std::vector<Reply::Outcome> outcomes;
    Reply reply() {
        return Reply([this](Reply::Outcome outcome) { outcomes.push_back(std::move(outcome)); });
    }
};

TEST(ReplyTest, OnlyTheFirstAnswerReachesThePage) {
    Recorder page;
    {
        Reply reply = page.reply();
        reply.resolve("1");
        reply.reject("late");
        reply.resolve("2");
    }
    EXPECT_EQ(page.outcomes, std::vector<Reply::Outcome>{Reply::Outcome("1")});
}

TEST(ReplyTest, AReplyDroppedUnansweredRejectsOnce) {
    Recorder page;
    {
        Reply reply = page.reply();
        Reply moved = std::move(reply);  // the moved-from reply answers nothing
    }
    EXPECT_EQ(page.outcomes, std::vector<Reply::Outcome>{std::unexpected("the call ended without an answer")});
}

TEST(ReplyTest, AHandlerThatThrowsAfterTakingTheReplyStillAnswersOnce) {
    Recorder page;
    Reply reply = page.reply();
    try {
        [](Reply) { throw std::runtime_error("handler failed"); }(std::move(reply));
    } catch (const std::runtime_error&) {
        reply.reject("the native side failed");  // what the bridge does; the reply is gone already
    }
    EXPECT_EQ(page.outcomes, std::vector<Reply::Outcome>{std::unexpected("the call ended without an answer")});
}

}  // namespace
