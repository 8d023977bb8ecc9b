#pragma once
// The web view's content process ending under the page (a crash, the memory limit, a kill). The
// page is loaded again by itself once; should the process end again soon after, the window's own
// page says what happened and offers a Reload button instead, so that a page that brings its
// process down every time does not reload in a loop.

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>

namespace tavrel::shell::gtk {

class WebProcessRecovery {
 public:
  explicit WebProcessRecovery(WebKitWebView* view);
  ~WebProcessRecovery();
  WebProcessRecovery(const WebProcessRecovery&) = delete;
  WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

  // How long after a reload by itself the next end of the process shows the page instead.
  static constexpr std::chrono::seconds kQuietPeriod{60};

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);

  WebKitWebView* view_;
  std::optional<std::chrono::steady_clock::time_point> reloaded_at_;
};

}  // namespace tavrel::shell::gtk
