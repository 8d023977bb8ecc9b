// Acting on the bridge's decisions: replies on the main thread, worker-pool commands, refusals and
// dropped requests.

#include "shell/request_dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "description/build_description.h"
#include "policy/build.h"
#include "shell/shell_context.h"

namespace tavrel::shell {
namespace {

// The main loop of the test: tasks posted from any thread, run when the test drains them.
class TestLoop {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  // Runs posted tasks until `done` holds or `limit` passes.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest()
      : description_(description::build_description()),
        key_(BridgeKey::generate()),
        context_(
            description_, nullptr,
            [this](std::function<void()> task) { loop_.post(std::move(task)); }, "0.1.1"),
        pool_(2),
        bridge_(key_, description_.policy, description_.service_address, {}, families(),
                [this](std::string_view line) { diagnostics_.emplace_back(line); }),
        dispatcher_(bridge_, context_, pool_) {}

  std::map<std::string, Family, std::less<>> families() {
    Family app("app");
    app.add("name",
            [](AppContext&, Invocation, Responder respond) { respond(Reply(Json("Tavrel"))); });
    app.add(
        "version",
        [this](AppContext&, Invocation, Responder respond) {
          worker_thread_ = std::this_thread::get_id();
          respond(Reply(Json("0.1.1")));
        },
        RunOn::WorkerPool);
    // Answers nothing: the responder goes out of scope unanswered.
    app.add(
        "identifier", [](AppContext&, Invocation, Responder) {}, RunOn::WorkerPool);
    std::map<std::string, Family, std::less<>> out;
    out.emplace("app", std::move(app));
    return out;
  }

  std::string message(const std::string& cmd, int id, const std::string& key = "") {
    return Json{{"key", key.empty() ? key_.text() : key},
                {"cmd", cmd},
                {"args", Json::object()},
                {"id", id}}
        .dump();
  }

  // From a page of the service unless another URL is given.
  void send(const std::string& text, const std::string& url = "") {
    url_ = url.empty() ? description_.service_address.href() + "index" : url;
    dispatcher_.handle(text, Sender{url_, "main", "main"}, [this](std::string reply) {
      replies_.push_back(Json::parse(reply));
      reply_threads_.push_back(std::this_thread::get_id());
    });
  }

  description::AppDescription description_;
  BridgeKey key_;
  TestLoop loop_;
  ShellContext context_;
  WorkerPool pool_;
  std::vector<std::string> diagnostics_;
  Bridge bridge_;
  RequestDispatcher dispatcher_;
  std::string url_;
  std::vector<Json> replies_;
  std::vector<std::thread::id> reply_threads_;
  std::thread::id worker_thread_;
};

TEST_F(DispatchTest, MainThreadCommandRepliesAtOnce) {
  send(message("plugin:app|name", 1));
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0], (Json{{"id", 1}, {"ok", true}, {"value", "Tavrel"}}));
}

TEST_F(DispatchTest, WorkerCommandRepliesThroughTheMainLoop) {
  send(message("plugin:app|version", 2));
  ASSERT_TRUE(loop_.run_until([&] { return !replies_.empty(); }));
  EXPECT_EQ(replies_[0], (Json{{"id", 2}, {"ok", true}, {"value", "0.1.1"}}));
  EXPECT_NE(worker_thread_, std::this_thread::get_id());
  EXPECT_EQ(reply_threads_[0], std::this_thread::get_id());
}

TEST_F(DispatchTest, UnansweredWorkerCommandStillCompletesTheCall) {
  send(message("plugin:app|identifier", 3));
  ASSERT_TRUE(loop_.run_until([&] { return !replies_.empty(); }));
  EXPECT_EQ(replies_[0],
            (Json{{"id", 3}, {"ok", false}, {"error", "command was dropped without an answer"}}));
}

TEST_F(DispatchTest, RefusedCallFailsWithTheBridgesText) {
  send(message("plugin:window|set_title", 4));
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0], (Json{{"id", 4},
                               {"ok", false},
                               {"error", "Command plugin:window|set_title not allowed by ACL"}}));
  send(message("plugin:app|name", 5), "https://elsewhere.example/");
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_EQ(replies_[1]["error"], "Command plugin:app|name not allowed by ACL");
}

TEST_F(DispatchTest, WrongKeyGetsNoReplyAtAll) {
  send(message("plugin:app|name", 6, std::string(32, '0')));
  send(message("plugin:app|version", 7, std::string(32, '0')));
  // Nothing is posted for a dropped request, so the loop stays empty.
  EXPECT_FALSE(loop_.run_until([&] { return !replies_.empty(); }, std::chrono::milliseconds(300)));
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(diagnostics_.size(), 2u);
}

TEST(ReplyText, InvalidUtf8IsReplacedNotFatal) {
  const std::string text = reply_text(Json(1), Reply(Json(std::string("a\xff"))));
  EXPECT_EQ(Json::parse(text)["value"], "a\xef\xbf\xbd");
  EXPECT_EQ(Json::parse(reply_text(Json(2), Reply(make_error("no"))))["error"], "no");
}

}  // namespace
}  // namespace tavrel::shell
