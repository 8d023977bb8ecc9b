/*
 * Checks that a call gets one answer whatever becomes of its responder: used twice, dropped, moved
 * from or assigned over. The responders live in an inner block, so whatever their destructors send
 * is recorded before the expectations run.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/command.h"

namespace tavrel::shell {
namespace {

struct Recorder {
  std::vector<std::string> replies;  // "ok:<json>" or "err:<message>"
  // The lambda keeps a pointer to this recorder, so the recorder has to outlive the responders;
  // hence it is declared outside their block.
  Responder::Sink sink() {
    return [this](Reply reply) {
      replies.push_back(reply.ok() ? "ok:" + reply.value().dump() : "err:" + reply.message());
    };
  }
};

TEST(Responder, AnswersExactlyOnce) {
  Recorder recorder;
  {
    Responder responder(recorder.sink());
    responder(Json("first"));
    responder(make_error("second"));
  }
  EXPECT_EQ(recorder.replies, std::vector<std::string>{"ok:\"first\""});
}

TEST(Responder, DroppedWithoutAnswerFailsTheCall) {
  Recorder recorder;
  { Responder responder(recorder.sink()); }
  EXPECT_EQ(recorder.replies,
            std::vector<std::string>{"err:command was dropped without an answer"});
}

TEST(Responder, MovedResponderAnswersOnceFromItsNewOwner) {
  Recorder recorder;
  {
    Responder first(recorder.sink());
    Responder second(std::move(first));
    second(Json(nullptr));
  }
  EXPECT_EQ(recorder.replies, std::vector<std::string>{"ok:null"});
}

TEST(Responder, AssigningOverAPendingResponderFailsItsCall) {
  Recorder a;
  Recorder b;
  {
    Responder target(a.sink());
    Responder source(b.sink());
    // When the block ends, a's call has failed and 1 has gone to b.
    target = std::move(source);
    target(Json(1));
  }
  EXPECT_EQ(a.replies, std::vector<std::string>{"err:command was dropped without an answer"});
  EXPECT_EQ(b.replies, std::vector<std::string>{"ok:1"});
}

}  // namespace
}  // namespace tavrel::shell
