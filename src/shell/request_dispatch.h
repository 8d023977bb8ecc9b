#pragma once
// Acting on the bridge's decision about one page request: drop it, fail it, or run the command on
// the main thread or the worker pool and send its reply. Replies always reach the transport on the
// main thread, as the JSON text the page API reads:
//   {"id": <the request's id>, "ok": true, "value": <value>}
//   {"id": <the request's id>, "ok": false, "error": <message text>}

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app_context.h"
#include "shell/bridge.h"
#include "shell/worker_pool.h"

namespace tavrel::shell {

// A binary value (Json::binary) goes to the page as an array of its byte values.
std::string reply_text(const Json& id, const Reply& reply);

class RequestDispatcher {
 public:
  // Holds the transport's reply handle, which belongs to the main thread.
  using SendReply = std::function<void(std::string reply_json)>;

  // Must be made on the main thread, which is where replies are sent from.
  RequestDispatcher(const Bridge& bridge, AppContext& app, WorkerPool& pool);
  ~RequestDispatcher();
  RequestDispatcher(const RequestDispatcher&) = delete;
  RequestDispatcher& operator=(const RequestDispatcher&) = delete;

  // Decides `request`, which came with `key`, from `sender` and acts on it. `send` is called at
  // most once, and never for a dropped request. It is called, copied and released on the main
  // thread only: a command's responder carries the call's number, never `send` itself.
  // Returns false when the request was dropped (`send` is then released uncalled).
  bool handle(std::string_view key, std::string_view request, const Sender& sender, SendReply send);

  // The requests of one relay batch, each decided and answered on its own as handle() does, so
  // that no call waits for another. `send` is called at most once, before this returns, with the
  // replies that are ready by then (the calls answered at once, in the requests' order) joined by
  // kRelayBatchSeparator, and not at all when none is; each call answered later (a worker-pool
  // command, or one that answers from a later main-loop task) goes to `late` on its own, on the
  // main thread. A dropped call gets nothing from either.
  void handle_batch(std::string_view key, const std::vector<std::string_view>& requests,
                    const Sender& sender, SendReply send, SendReply late);

  const Bridge& bridge() const { return bridge_; }

 private:
  // The `send` of each call whose command has not answered yet, by call number. Main thread only.
  struct Waiting {
    std::map<std::uint64_t, SendReply> sends;
    std::uint64_t next_call = 0;
  };
  // On the main thread: hands `text` to the call's `send` and releases it. A call of a dispatcher
  // that is gone, or one answered already, is ignored.
  static void deliver(const std::weak_ptr<Waiting>& table, std::uint64_t call, std::string text);

  const Bridge& bridge_;
  AppContext& app_;
  WorkerPool& pool_;
  std::thread::id main_thread_;
  std::shared_ptr<Waiting> waiting_;
};

}  // namespace tavrel::shell
