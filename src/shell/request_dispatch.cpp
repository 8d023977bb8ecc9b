#include "shell/request_dispatch.h"

#include <memory>
#include <utility>
#include <variant>

namespace tavrel::shell {

std::string reply_text(const Json& id, const Reply& reply) {
  Json out = reply.ok() ? Json{{"id", id}, {"ok", true}, {"value", reply.value()}}
                        : Json{{"id", id}, {"ok", false}, {"error", reply.message()}};
  // Invalid UTF-8 in a command's result must not make the reply unsendable.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

RequestDispatcher::RequestDispatcher(const Bridge& bridge, AppContext& app, WorkerPool& pool)
    : bridge_(bridge), app_(app), pool_(pool), main_thread_(std::this_thread::get_id()) {}

void RequestDispatcher::handle(std::string_view message, const Sender& sender, SendReply send) {
  BridgeOutcome decided = bridge_.handle(message, sender);

  if (std::holds_alternative<outcome::Drop>(decided)) return;
  if (auto* failed = std::get_if<outcome::Fail>(&decided)) {
    send(reply_text(failed->id, Reply(make_error(failed->message))));
    return;
  }

  auto& dispatch = std::get<outcome::Dispatch>(decided);
  // A reply made on the main thread goes out at once; one made elsewhere is handed to the loop.
  auto sink = [this, id = dispatch.id, send = std::move(send)](Reply reply) {
    std::string text = reply_text(id, reply);
    if (std::this_thread::get_id() == main_thread_) {
      send(std::move(text));
    } else {
      app_.post_to_main([send, text = std::move(text)]() mutable { send(std::move(text)); });
    }
  };
  const Family::Command* command = dispatch.command;
  if (command->run_on == RunOn::MainThread) {
    command->handler(app_, std::move(dispatch.invocation), Responder(std::move(sink)));
    return;
  }
  // std::function needs a copyable callable, so the move-only pieces travel in a shared holder.
  struct Job {
    Invocation invocation;
    Responder responder;
  };
  auto job = std::make_shared<Job>(Job{std::move(dispatch.invocation), Responder(std::move(sink))});
  pool_.submit([this, command, job] {
    command->handler(app_, std::move(job->invocation), std::move(job->responder));
  });
}

}  // namespace tavrel::shell
