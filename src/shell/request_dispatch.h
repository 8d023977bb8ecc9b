#pragma once
// Acting on the bridge's decision about one page request: drop it, fail it, or run the command on
// the main thread or the worker pool and send its reply. Replies always reach the transport on the
// main thread, as the JSON text the page API reads:
//   {"id": <the request's id>, "ok": true, "value": <value>}
//   {"id": <the request's id>, "ok": false, "error": <message text>}

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/app_context.h"
#include "shell/bridge.h"
#include "shell/worker_pool.h"

namespace tavrel::shell {

std::string reply_text(const Json& id, const Reply& reply);

class RequestDispatcher {
 public:
  using SendReply = std::function<void(std::string reply_json)>;

  // Must be made on the main thread, which is where replies are sent from.
  RequestDispatcher(const Bridge& bridge, AppContext& app, WorkerPool& pool);

  // Decides `message` from `sender` and acts on it. `send` is called at most once, on the main
  // thread; never for a dropped request.
  void handle(std::string_view message, const Sender& sender, SendReply send);

 private:
  const Bridge& bridge_;
  AppContext& app_;
  WorkerPool& pool_;
  std::thread::id main_thread_;
};

}  // namespace tavrel::shell
