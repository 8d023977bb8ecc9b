#pragma once
// What a command family sees of one page request, and how it answers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "policy/types.h"

namespace tavrel::shell {

using Json = nlohmann::json;
// A command's answer: a JSON value (null for "nothing"), or the message text the page's call
// fails with.
using Reply = Result<Json>;

// Who sent a request, as the bridge established it.
struct Caller {
  std::string window_label;
  std::string webview_label;
  policy::RequestOrigin origin;
  // Which of the web view's documents sent it (ResourceTable::document), so that a command
  // finishing later adds its resources only while that document lasts.
  std::uint64_t document = 0;
};

// Completes one page call exactly once. May be called from any thread; the shell delivers the
// reply on the main loop. A responder dropped without an answer fails the call with a message,
// so a page's promise never waits forever.
class Responder {
 public:
  using Sink = std::function<void(Reply)>;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void operator()(Reply reply);

 private:
  Sink sink_;
};

struct Invocation {
  std::string command;  // the command name within its family
  Json args;            // always a JSON object
  Caller caller;
  std::vector<policy::CommandGrant> grants;  // what find_grants returned (empty when not checked)
};

// Where a command's handler runs. WorkerPoolHeavy: on the worker pool, among the tasks of which
// only a few run at once (long work that holds much memory, such as decoding images).
enum class RunOn { MainThread, WorkerPool, WorkerPoolHeavy };

class AppContext;  // the shell's services for families; see shell/app_context.h

// A named group of commands. A handler answers through the responder it is given, now or later.
class Family {
 public:
  using Handler = std::function<void(AppContext&, Invocation, Responder)>;

  explicit Family(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void add(std::string command, Handler handler, RunOn run_on = RunOn::MainThread) {
    commands_.insert_or_assign(std::move(command), Command{std::move(handler), run_on});
  }

  struct Command {
    Handler handler;
    RunOn run_on;
  };
  const Command* find(std::string_view command) const {
    auto it = commands_.find(command);
    return it == commands_.end() ? nullptr : &it->second;
  }
  const std::map<std::string, Command, std::less<>>& commands() const { return commands_; }

 private:
  std::string name_;
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace tavrel::shell
