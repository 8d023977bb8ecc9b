#include "shell/platform/gtk/web_process_recovery.h"

#include <cstdio>
#include <string>

#include "shell/error_page.h"

namespace tavrel::shell::gtk {

namespace {

const char* termination_detail(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "The web content process exceeded its memory limit.";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "The web content process was ended by the program.";
    case WEBKIT_WEB_PROCESS_CRASHED:
      break;
  }
  return "The web content process ended unexpectedly.";
}

}  // namespace

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

WebProcessRecovery::~WebProcessRecovery() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

void WebProcessRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer data) {
  auto* self = static_cast<WebProcessRecovery*>(data);
  const char* shown = webkit_web_view_get_uri(self->view_);
  const std::string uri = shown ? shown : "";
  const char* detail = termination_detail(reason);
  std::fprintf(stderr, "tavrel: the page %s stopped: %s\n", uri.c_str(), detail);
  if (uri.empty()) return;

  const auto now = std::chrono::steady_clock::now();
  if (!self->reloaded_at_ || now - *self->reloaded_at_ >= kQuietPeriod) {
    self->reloaded_at_ = now;
    // A new content process starts for the load.
    webkit_web_view_reload(self->view_);
    return;
  }
  const std::string page = render_error_page(
      page::kErrorPageHtml,
      {"This page stopped working",
       reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
           ? "The page used more memory than this computer allows it, and was stopped."
           : "The process that shows the page stopped twice in a short time, so the page was "
             "not loaded again by itself.",
       "Choose Reload to load the page again. Anything that was not saved on the page may "
       "have to be entered again.",
       detail, uri, "Reload"});
  webkit_web_view_load_alternate_html(self->view_, page.c_str(), uri.c_str(), nullptr);
}

}  // namespace tavrel::shell::gtk
