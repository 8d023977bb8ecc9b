#pragma once
// A shell context over the real description, and calls into one family as a page in a given web
// view would make them.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "description/build_description.h"
#include "shell/command.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

class FamilyFixture : public ::testing::Test {
 protected:
  explicit FamilyFixture(Family (*make)(ShellContext&))
      : description_(description::build_description({}).value()),
        shell_(
            description_, nullptr, [](std::function<void()> task) { task(); }, "1.0.0"),
        family_(make(shell_)) {}

  Reply call(const std::string& command, Json args = Json::object(),
             const std::string& webview = "main") {
    const Family::Command* found = family_.find(command);
    EXPECT_NE(found, nullptr) << command;
    if (!found) return make_error("missing command");
    EXPECT_EQ(found->run_on, run_on(command)) << command;
    // Called on this thread wherever the shell runs it: the handler does the same work.
    // Arguments arrive as parsed JSON text, where a non-negative integer is unsigned.
    args = Json::parse(args.dump());
    std::optional<Reply> answer;
    found->handler(
        shell_,
        Invocation{
            command,
            std::move(args),
            // Stamped with the web view's current document, as the dispatcher does.
            Caller{webview, webview, policy::RequestLocal{}, shell_.resources()->document(webview)},
            {}},
        Responder([&](Reply reply) { answer = std::move(reply); }));
    EXPECT_TRUE(answer.has_value()) << command;
    return answer ? std::move(*answer) : Reply(make_error("no answer"));
  }

  // The value of a call that must succeed.
  Json ok(const std::string& command, Json args = Json::object(),
          const std::string& webview = "main") {
    Reply reply = call(command, std::move(args), webview);
    EXPECT_TRUE(reply.ok()) << command << ": " << (reply.ok() ? "" : reply.message());
    return reply.ok() ? reply.value() : Json();
  }
  // The message of a call that must fail.
  std::string failed(const std::string& command, Json args = Json::object(),
                     const std::string& webview = "main") {
    Reply reply = call(command, std::move(args), webview);
    EXPECT_FALSE(reply.ok()) << command << " succeeded with " << (reply.ok() ? reply->dump() : "");
    return reply.ok() ? "" : reply.message();
  }

  // Where the shell is to run `command`.
  virtual RunOn run_on(const std::string& /*command*/) const { return RunOn::MainThread; }

  description::AppDescription description_;
  ShellContext shell_;
  Family family_;
};

}  // namespace tavrel::shell
