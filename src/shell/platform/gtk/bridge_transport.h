#pragma once
// The page-to-host transport of one web view. The relay script runs in a script world of the
// shell's own, top frame only, and the message handler is registered for that world alone: page
// code and child frames cannot reach it, so every request that arrives was forwarded by the relay
// of the top document, together with the run's bridge key, which only the relay holds, and that
// document's own URL read when it sent the request. The reply handle of a request is made, used
// and released on the main thread.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/request_dispatch.h"

namespace tavrel::shell::gtk {

inline constexpr const char* kBridgeWorld = "tavrel-bridge";
inline constexpr const char* kBridgeHandler = "tavrelBridge";

class BridgeTransport {
 public:
  // Registers the handler and the relay script on `manager`, which belongs to one web view only,
  // so that the signal tells which web view a request came from.
  BridgeTransport(WebKitUserContentManager* manager, RequestDispatcher& dispatcher,
                  std::string window_label, std::string webview_label);
  ~BridgeTransport();
  BridgeTransport(const BridgeTransport&) = delete;
  BridgeTransport& operator=(const BridgeTransport&) = delete;

  // The web view whose documents the relay serves: where replies that come after their batch's
  // go. Until it is attached, they are dropped.
  void attach(WebKitWebView* view);

  // Hands a host event to the current top document's page API.
  static void deliver_event(WebKitWebView* view, const std::string& json_text);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  WebKitUserContentManager* manager_;
  RequestDispatcher& dispatcher_;
  std::string window_label_;
  std::string webview_label_;
  // The attached view, weakly: a reply may come after the view is gone. Shared with the replies
  // still due, which find it cleared once the transport is gone.
  std::shared_ptr<GWeakRef> view_;
  SenderOrigins origins_;  // the classification of the document URL the last request came from
  gulong handler_id_ = 0;
};

}  // namespace tavrel::shell::gtk
