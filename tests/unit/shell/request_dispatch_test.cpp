// Acting on the bridge's decisions: replies on the main thread, worker-pool commands, refusals,
// dropped requests, and the thread that holds and releases the transport's reply function.

#include "shell/request_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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
      : description_(description::build_description({}).value()),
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
    app.add("name", [this](AppContext&, Invocation call, Responder respond) {
      documents_.push_back(call.caller.document);
      respond(Reply(Json("Tavrel")));
    });
    app.add(
        "version",
        [this](AppContext&, Invocation, Responder respond) {
          worker_thread_ = std::this_thread::get_id();
          respond(Reply(Json("0.1.1")));
        },
        RunOn::WorkerPool);
    // A heavy command that holds its worker until the test releases it.
    app.add(
        "bundle_type",
        [this](AppContext&, Invocation, Responder respond) {
          std::unique_lock lock(heavy_mutex_);
          heavy_most_ = std::max(heavy_most_, ++heavy_running_);
          heavy_changed_.wait_for(lock, std::chrono::seconds(10), [&] { return heavy_released_; });
          --heavy_running_;
          respond(Reply(Json("heavy")));
        },
        RunOn::WorkerPoolHeavy);
    // Answers nothing: the responder goes out of scope unanswered.
    app.add(
        "identifier", [](AppContext&, Invocation, Responder) {}, RunOn::WorkerPool);
    std::map<std::string, Family, std::less<>> out;
    out.emplace("app", std::move(app));
    return out;
  }

  static std::string message(const std::string& cmd, int id) {
    return Json{{"cmd", cmd}, {"args", Json::object()}, {"id", id}}.dump();
  }

  // From a page of the service unless another URL is given, with the run's key unless another
  // is given.
  void send(const std::string& text, const std::string& url = "", const std::string& key = "") {
    url_ = url.empty() ? description_.service_address.href() + "index" : url;
    dispatcher_.handle(key.empty() ? key_.text() : key, text, Sender{url_, "main", "main"},
                       [this](std::string reply) {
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
  std::vector<std::uint64_t> documents_;  // the document each call of app|name was stamped with
  std::mutex heavy_mutex_;
  std::condition_variable heavy_changed_;
  int heavy_running_ = 0;
  int heavy_most_ = 0;
  bool heavy_released_ = false;
};

TEST_F(DispatchTest, CallsCarryTheDocumentThatSentThem) {
  send(message("plugin:app|name", 1));
  context_.document_ended("main");
  send(message("plugin:app|name", 2));
  ASSERT_EQ(documents_.size(), 2u);
  EXPECT_EQ(documents_[0], 0u);
  EXPECT_EQ(documents_[1], context_.resources()->document("main"));
  EXPECT_NE(documents_[1], documents_[0]);
}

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

TEST_F(DispatchTest, HeavyCommandsLeaveWorkersForTheOthers) {
  // Two workers, of which one may run heavy tasks: with two heavy calls waiting, a light worker
  // command is still answered.
  send(message("plugin:app|bundle_type", 1));
  send(message("plugin:app|bundle_type", 2));
  send(message("plugin:app|version", 3));
  ASSERT_TRUE(loop_.run_until([&] { return !replies_.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(replies_[0], (Json{{"id", 3}, {"ok", true}, {"value", "0.1.1"}}));
  {
    std::lock_guard lock(heavy_mutex_);
    EXPECT_EQ(heavy_most_, 1);
    heavy_released_ = true;
  }
  heavy_changed_.notify_all();
  ASSERT_TRUE(loop_.run_until([&] { return replies_.size() == 3; }));
  EXPECT_EQ(replies_[2], (Json{{"id", 2}, {"ok", true}, {"value", "heavy"}}));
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
  send(message("plugin:app|name", 6), "", std::string(32, '0'));
  send(message("plugin:app|version", 7), "", std::string(32, '0'));
  // Nothing is posted for a dropped request, so the loop stays empty.
  EXPECT_FALSE(loop_.run_until([&] { return !replies_.empty(); }, std::chrono::milliseconds(300)));
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(diagnostics_.size(), 2u);
}

// What happened to one reply function and the handle it holds, and on which thread.
struct ReplyRecord {
  void note(const char* what) {
    std::lock_guard lock(mutex);
    events.emplace_back(what, std::this_thread::get_id());
  }
  bool released() {
    std::lock_guard lock(mutex);
    return std::any_of(events.begin(), events.end(),
                       [](const auto& event) { return event.first == "handle released"; });
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::thread::id>> events;
  std::vector<std::string> replies;
};

// Stands for the engine's reply handle that the transport's reply function holds.
struct ReplyHandle {
  explicit ReplyHandle(std::shared_ptr<ReplyRecord> record) : record(std::move(record)) {}
  ~ReplyHandle() { record->note("handle released"); }
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  std::shared_ptr<ReplyRecord> record;
};

// A reply function like the transport's: it shares one handle among its copies, and records each
// of its own copies, moves, calls and destructions.
class ProbeReply {
 public:
  explicit ProbeReply(std::shared_ptr<ReplyRecord> record)
      : record_(record), handle_(std::make_shared<ReplyHandle>(record)) {
    record_->note("made");
  }
  ProbeReply(const ProbeReply& other) : record_(other.record_), handle_(other.handle_) {
    record_->note("copied");
  }
  ProbeReply(ProbeReply&& other) noexcept
      : record_(other.record_), handle_(std::move(other.handle_)) {
    record_->note("moved");
  }
  ProbeReply& operator=(const ProbeReply&) = delete;
  ProbeReply& operator=(ProbeReply&&) = delete;
  ~ProbeReply() { record_->note("destroyed"); }

  void operator()(std::string text) {
    record_->note("called");
    std::lock_guard lock(record_->mutex);
    record_->replies.push_back(std::move(text));
  }

 private:
  std::shared_ptr<ReplyRecord> record_;
  std::shared_ptr<ReplyHandle> handle_;
};

// However a call ends (answered on a worker, dropped unanswered on a worker, answered on the main
// thread, refused, or dropped for its key), the reply function is made, copied, moved, called and
// destroyed on the main thread only, and so is the handle it holds released there.
TEST_F(DispatchTest, ReplyFunctionAndItsHandleNeverLeaveTheMainThread) {
  struct Case {
    const char* cmd;
    bool right_key;
    std::size_t replies;
  };
  const Case cases[] = {
      {"plugin:app|version", true, 1},       // a worker answers
      {"plugin:app|identifier", true, 1},    // a worker drops its responder unanswered
      {"plugin:app|name", true, 1},          // the main thread answers
      {"plugin:window|set_title", true, 1},  // refused
      {"plugin:app|name", false, 0},         // dropped: no reply at all
  };
  const std::thread::id main_thread = std::this_thread::get_id();
  for (const Case& c : cases) {
    auto record = std::make_shared<ReplyRecord>();
    {
      // A pool of its own, so that the test can wait until its workers are done with the call.
      WorkerPool pool(1);
      RequestDispatcher dispatcher(bridge_, context_, pool);
      dispatcher.handle(c.right_key ? key_.text() : std::string(32, '0'), message(c.cmd, 11),
                        Sender{description_.service_address.href(), "main", "main"},
                        ProbeReply(record));
      ASSERT_TRUE(loop_.run_until([&] { return record->released(); })) << c.cmd;
    }  // joins the worker: whatever it still held is gone now
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->replies.size(), c.replies) << c.cmd;
    for (const auto& [what, thread] : record->events) {
      EXPECT_EQ(thread, main_thread) << c.cmd << ": " << what << " on another thread";
    }
  }
}

// A batch's calls are decided one by one: a bad call among good ones fails or is dropped alone.
// The replies ready once the batch has been handled travel together, in the requests' order;
// each call answered later comes alone, and a dropped call gets nothing.
TEST_F(DispatchTest, BatchSendsTheReadyRepliesTogetherAndEachLaterOneAlone) {
  const std::vector<std::string> texts = {
      message("plugin:app|version", 1),       // a worker command, answered later
      "{\"id\":2,\"cmd\":",                   // not JSON, but its id can be read
      message("plugin:window|set_title", 3),  // refused by the table
      "[1]",                                  // not an object: dropped
      message("plugin:app|name", 5),          // answered at once
  };
  const std::vector<std::string_view> requests(texts.begin(), texts.end());
  const std::string url = description_.service_address.href();
  std::vector<std::string> sent;
  std::vector<std::string> late;
  dispatcher_.handle_batch(
      key_.text(), requests, Sender{url, "main", "main"},
      [&](std::string text) { sent.push_back(std::move(text)); },
      [&](std::string text) { late.push_back(std::move(text)); });
  ASSERT_EQ(sent.size(), 1u) << "the ready replies were not sent when the batch was handled";
  const std::vector<std::string_view> pieces = split_relay_batch(sent[0]);
  ASSERT_EQ(pieces.size(), 3u) << sent[0];
  EXPECT_EQ(Json::parse(pieces[0])["id"], 2);
  EXPECT_EQ(Json::parse(pieces[0])["ok"], false);
  EXPECT_EQ(Json::parse(pieces[1]),
            (Json{{"id", 3},
                  {"ok", false},
                  {"error", "Command plugin:window|set_title not allowed by ACL"}}));
  EXPECT_EQ(Json::parse(pieces[2]), (Json{{"id", 5}, {"ok", true}, {"value", "Tavrel"}}));
  EXPECT_TRUE(late.empty());

  ASSERT_TRUE(loop_.run_until([&] { return !late.empty(); }));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(Json::parse(late[0]), (Json{{"id", 1}, {"ok", true}, {"value", "0.1.1"}}));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(diagnostics_.size(), 1u);  // the dropped call's line
}

// No call of a batch waits for another: with a slow worker command in flight, the fast worker
// command of the same batch comes back as soon as it is done, and the slow one after it.
TEST_F(DispatchTest, BatchCallAnsweredLaterDoesNotWaitForASlowerOne) {
  const std::string slow = message("plugin:app|bundle_type", 1);
  const std::string fast = message("plugin:app|version", 2);
  const std::string url = description_.service_address.href();
  std::vector<Json> late;
  bool sent = false;
  dispatcher_.handle_batch(
      key_.text(), {slow, fast}, Sender{url, "main", "main"}, [&](std::string) { sent = true; },
      [&](std::string text) { late.push_back(Json::parse(text)); });
  EXPECT_FALSE(sent) << "no reply was ready when the batch was handled";
  ASSERT_TRUE(loop_.run_until([&] { return !late.empty(); }));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0]["id"], 2);
  {
    std::lock_guard lock(heavy_mutex_);
    heavy_released_ = true;
  }
  heavy_changed_.notify_all();
  ASSERT_TRUE(loop_.run_until([&] { return late.size() == 2; }));
  EXPECT_EQ(late[1], (Json{{"id", 1}, {"ok", true}, {"value", "heavy"}}));
  EXPECT_FALSE(sent);
}

TEST_F(DispatchTest, BatchWithEveryCallDroppedGetsNoReply) {
  const std::string a = message("plugin:app|name", 1);
  const std::string b = message("plugin:app|version", 2);
  const std::string url = description_.service_address.href();
  bool sent = false;
  dispatcher_.handle_batch(
      "0123456789abcdef0123456789abcdef", {a, b}, Sender{url, "main", "main"},
      [&](std::string) { sent = true; }, [&](std::string) { sent = true; });
  EXPECT_FALSE(loop_.run_until([&] { return sent; }, std::chrono::milliseconds(200)));
  EXPECT_EQ(diagnostics_.size(), 2u);  // one key-mismatch line per call
}

TEST(RelayBatch, SplitKeepsEmptyPiecesInPlace) {
  const std::string sep(1, kRelayBatchSeparator);
  EXPECT_EQ(split_relay_batch("a" + sep + sep + "b" + sep),
            (std::vector<std::string_view>{"a", "", "b", ""}));
  EXPECT_EQ(split_relay_batch("one"), (std::vector<std::string_view>{"one"}));
  EXPECT_EQ(split_relay_batch(""), (std::vector<std::string_view>{""}));
}

// The reply text is written by hand; it must read back as the object it stands for.
TEST(ReplyText, ReadsBackAsTheReplyObject) {
  const std::vector<std::pair<Json, Reply>> cases = {
      {Json(1), Reply(Json("0.1.1"))},
      {Json(7.5), Reply(Json(nullptr))},
      {Json(-3), Reply(Json{{"a", {1, 2, "x\"y\n"}}, {"b", {{"c", true}}}})},
      {Json(4), Reply(make_error("Command plugin:a|b not allowed by ACL"))},
      {Json(5), Reply(make_error("quote \" and \\ and \u0001"))},
  };
  for (const auto& [id, reply] : cases) {
    const Json expected = reply.ok() ? Json{{"id", id}, {"ok", true}, {"value", reply.value()}}
                                     : Json{{"id", id}, {"ok", false}, {"error", reply.message()}};
    EXPECT_EQ(Json::parse(reply_text(id, reply)), expected) << reply_text(id, reply);
    EXPECT_EQ(reply_text(id, reply), expected.dump());
  }
}

TEST(ReplyText, InvalidUtf8IsReplacedNotFatal) {
  const std::string text = reply_text(Json(1), Reply(Json(std::string("a\xff"))));
  EXPECT_EQ(Json::parse(text)["value"], "a\xef\xbf\xbd");
  EXPECT_EQ(Json::parse(reply_text(Json(2), Reply(make_error("no"))))["error"], "no");
}

TEST(ReplyText, BinaryValuesGoOutAsArraysOfByteValues) {
  const std::vector<std::uint8_t> bytes = {0, 7, 9, 10, 99, 100, 199, 255};
  const std::string text = reply_text(Json(3), Reply(Json::binary(bytes)));
  EXPECT_EQ(text, R"({"id":3,"ok":true,"value":[0,7,9,10,99,100,199,255]})");
  // The same text as the array of numbers would give.
  EXPECT_EQ(text, reply_text(Json(3), Reply(Json(bytes))));
  EXPECT_EQ(reply_text(Json("a"), Reply(Json::binary({}))), R"({"id":"a","ok":true,"value":[]})");
}

}  // namespace
}  // namespace tavrel::shell
