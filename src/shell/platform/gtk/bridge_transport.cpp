#include "shell/platform/gtk/bridge_transport.h"

#include <initializer_list>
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

// The relay's way to the host: the handler registered for the relay's world alone.
std::string post_to_host_script() {
  return std::string(
             "(function (handler) { return function (text) { return "
             "handler.postMessage(text); }; })(window.webkit.messageHandlers.") +
         kBridgeHandler + ")";
}

// `function_name` called with `arguments` in the relay's world of the view's current top
// document. Each argument travels as a JSON string literal, which is also a JavaScript one.
void call_in_relay_world(WebKitWebView* view, std::string_view function_name,
                         std::initializer_list<std::string_view> arguments) {
  std::string script = "window.";
  script.append(function_name).append(" && window.").append(function_name).push_back('(');
  bool first = true;
  for (std::string_view argument : arguments) {
    if (!first) script.push_back(',');
    first = false;
    script +=
        nlohmann::json(argument).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  script += ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager* manager, RequestDispatcher& dispatcher,
                                 std::string window_label, std::string webview_label)
    : manager_(manager),
      dispatcher_(dispatcher),
      window_label_(std::move(window_label)),
      webview_label_(std::move(webview_label)),
      view_(std::make_shared<GWeakRef>()) {
  g_weak_ref_init(view_.get(), nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  handler_id_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kBridgeHandler,
                                                                         kBridgeWorld);
  const std::string relay = relay_script(post_to_host_script(), dispatcher.bridge().key().text());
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
  g_weak_ref_clear(view_.get());
}

void BridgeTransport::attach(WebKitWebView* view) {
  g_weak_ref_set(view_.get(), view);
}

gboolean BridgeTransport::on_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<BridgeTransport*>(data);
  // Only the relay can post here, so a malformed message is a fault of ours; it gets no reply.
  if (!jsc_value_is_string(value)) return TRUE;
  GCharPtr text(jsc_value_to_string(value));
  const auto message =
      split_relay_message(text ? std::string_view(text.get()) : std::string_view());
  if (!message) return TRUE;
  const RelayEnvelope& envelope = message->envelope;
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  const Sender sender{envelope.page_url, self->window_label_, self->webview_label_,
                      &self->origins_};
  auto send = [pending](std::string text) { pending->send(text); };
  if (!message->batch) {
    self->dispatcher_.handle(envelope.key, envelope.request, sender, std::move(send));
    return TRUE;
  }
  // A later reply goes to the document that sent the batch, if it is still the view's; the
  // transport may be gone by then, and the view with it.
  auto late = [view = std::weak_ptr<GWeakRef>(self->view_),
               document = std::string(message->document)](std::string text) {
    const auto ref = view.lock();
    if (!ref) return;
    GObjectPtr<WebKitWebView> target =
        GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(ref.get())));
    if (target) call_in_relay_world(target.get(), "__tavrelReply", {document, text});
  };
  self->dispatcher_.handle_batch(envelope.key, split_relay_batch(envelope.request), sender,
                                 std::move(send), std::move(late));
  return TRUE;
}

void BridgeTransport::deliver_event(WebKitWebView* view, const std::string& json_text) {
  call_in_relay_world(view, "__tavrelDeliver", {json_text});
}

}  // namespace tavrel::shell::gtk
