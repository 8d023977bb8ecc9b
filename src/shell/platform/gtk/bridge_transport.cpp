#include "shell/platform/gtk/bridge_transport.h"

#include <memory>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/page_injection.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

namespace {

// One page call's reply handle. Destroyed without an answer, it makes WebKit reject the relay's
// promise, which the relay ignores: that is how a dropped request gets no reply of any kind.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::retain(context)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply_); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const std::string& text) {
    GObjectPtr<JSCValue> value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

}  // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager* manager, RequestDispatcher& dispatcher,
                                 std::string window_label, std::string webview_label)
    : manager_(manager),
      dispatcher_(dispatcher),
      window_label_(std::move(window_label)),
      webview_label_(std::move(webview_label)) {
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  handler_id_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kBridgeHandler,
                                                                         kBridgeWorld);
  const std::string relay = relay_script(kBridgeHandler, dispatcher.bridge().key().text());
  WebKitUserScript* script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
}

BridgeTransport::~BridgeTransport() {
  g_signal_handler_disconnect(manager_, handler_id_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, kBridgeHandler,
                                                                         kBridgeWorld);
}

gboolean BridgeTransport::on_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<BridgeTransport*>(data);
  // Only the relay can post here, so a malformed message is a fault of ours; it gets no reply.
  if (!jsc_value_is_string(value)) return TRUE;
  GCharPtr text(jsc_value_to_string(value));
  std::string_view posted = text ? std::string_view(text.get()) : std::string_view();
  const bool batch = !posted.empty() && posted.front() == kRelayBatchMark;
  if (batch) posted.remove_prefix(1);
  const auto envelope = split_relay_envelope(posted);
  if (!envelope) return TRUE;
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  const Sender sender{envelope->page_url, self->window_label_, self->webview_label_,
                      &self->origins_};
  auto send = [pending](std::string text) { pending->send(text); };
  if (batch) {
    self->dispatcher_.handle_batch(envelope->key, split_relay_batch(envelope->request), sender,
                                   std::move(send));
  } else {
    self->dispatcher_.handle(envelope->key, envelope->request, sender, std::move(send));
  }
  return TRUE;
}

void BridgeTransport::deliver_event(WebKitWebView* view, const std::string& json_text) {
  // The event text travels as a JSON string literal, which is also a JavaScript string literal.
  const std::string script =
      "window.__tavrelDeliver && window.__tavrelDeliver(" + nlohmann::json(json_text).dump() + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kBridgeWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace tavrel::shell::gtk
