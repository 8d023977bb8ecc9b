#include "shell/request_dispatch.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell/resource_table.h"

namespace tavrel::shell {

namespace {

// Invalid UTF-8 in a command's result must not make the reply unsendable.
std::string dumped(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Bytes as a JSON array of numbers, written straight into the text: as JSON values they would
// take 16 bytes each, several times over in the copies made on the way.
void append_byte_array(std::string& out, const Json::binary_t& bytes) {
  out.reserve(out.size() + bytes.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    const unsigned value = bytes[i];
    if (value >= 100) out.push_back(static_cast<char>('0' + value / 100));
    if (value >= 10) out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
  }
  out.push_back(']');
}

}  // namespace

std::string reply_text(const Json& id, const Reply& reply) {
  // Written straight into the text, keys in the order a JSON object dumps them, so the value is
  // serialised once and never copied into an object first.
  if (reply.ok()) {
    std::string out = "{\"id\":" + dumped(id) + ",\"ok\":true,\"value\":";
    if (reply.value().is_binary()) {
      append_byte_array(out, reply.value().get_binary());
    } else {
      out += dumped(reply.value());
    }
    out.push_back('}');
    return out;
  }
  return "{\"error\":" + dumped(Json(reply.message())) + ",\"id\":" + dumped(id) + ",\"ok\":false}";
}

RequestDispatcher::RequestDispatcher(const Bridge& bridge, AppContext& app, WorkerPool& pool)
    : bridge_(bridge),
      app_(app),
      pool_(pool),
      main_thread_(std::this_thread::get_id()),
      waiting_(std::make_shared<Waiting>()) {}

// Calls still waiting release their `send` here, on the main thread, unanswered.
RequestDispatcher::~RequestDispatcher() = default;

void RequestDispatcher::deliver(const std::weak_ptr<Waiting>& table, std::uint64_t call,
                                std::string text) {
  auto waiting = table.lock();
  if (!waiting) return;
  auto found = waiting->sends.find(call);
  if (found == waiting->sends.end()) return;
  auto send = std::move(found->second);
  waiting->sends.erase(found);
  send(std::move(text));
}

void RequestDispatcher::handle_batch(std::string_view key,
                                     const std::vector<std::string_view>& requests,
                                     const Sender& sender, SendReply send, SendReply late) {
  // The replies written while the batch is being handled travel together; once it has been
  // handled, each call answers through `late` as soon as it is done.
  struct Replies {
    std::string ready;
    bool any_ready = false;
    bool handled = false;
    SendReply late;
  };
  auto replies = std::make_shared<Replies>();
  replies->late = std::move(late);
  for (std::string_view request : requests) {
    handle(key, request, sender, [replies](std::string text) {
      if (replies->handled) {
        replies->late(std::move(text));
        return;
      }
      if (replies->any_ready) replies->ready += kRelayBatchSeparator;
      replies->ready += text;
      replies->any_ready = true;
    });
  }
  replies->handled = true;
  if (replies->any_ready) send(std::move(replies->ready));
}

bool RequestDispatcher::handle(std::string_view key, std::string_view request, const Sender& sender,
                               SendReply send) {
  BridgeOutcome decided = bridge_.handle(key, request, sender);

  if (std::holds_alternative<outcome::Drop>(decided)) return false;
  if (auto* failed = std::get_if<outcome::Fail>(&decided)) {
    send(reply_text(failed->id, Reply(make_error(failed->message))));
    return true;
  }

  auto& dispatch = std::get<outcome::Dispatch>(decided);
  if (ResourceTable* table = app_.resources()) {
    dispatch.invocation.caller.document = table->document(dispatch.invocation.caller.webview_label);
  }
  const std::uint64_t call = waiting_->next_call++;
  waiting_->sends.emplace(call, std::move(send));
  // The responder holds plain data only, so it may be answered, moved and dropped on any thread:
  // the reply text goes to the main loop by value, and `send` never leaves the main thread.
  auto sink = [table = std::weak_ptr<Waiting>(waiting_), call, id = dispatch.id,
               main_thread = main_thread_, app = &app_](Reply reply) {
    std::string text = reply_text(id, reply);
    if (std::this_thread::get_id() == main_thread) {
      deliver(table, call, std::move(text));
    } else {
      app->post_to_main([table, call, text = std::move(text)]() mutable {
        deliver(table, call, std::move(text));
      });
    }
  };
  const Family::Command* command = dispatch.command;
  if (command->run_on == RunOn::MainThread) {
    command->handler(app_, std::move(dispatch.invocation), Responder(std::move(sink)));
    return true;
  }
  // std::function needs a copyable callable, so the move-only pieces travel in a shared holder.
  struct Job {
    Invocation invocation;
    Responder responder;
  };
  auto job = std::make_shared<Job>(Job{std::move(dispatch.invocation), Responder(std::move(sink))});
  pool_.submit(
      [app = &app_, command, job] {
        command->handler(*app, std::move(job->invocation), std::move(job->responder));
      },
      command->run_on == RunOn::WorkerPoolHeavy ? TaskWeight::Heavy : TaskWeight::Light);
  return true;
}

}  // namespace tavrel::shell
