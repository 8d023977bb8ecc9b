#include "shell/shell_context.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "shell/platform/desktop.h"

namespace tavrel::shell {

ShellContext::ShellContext(const description::AppDescription& description,
                           std::unique_ptr<platform::Desktop> desktop, PostToMain post_to_main,
                           std::string shell_version)
    : description_(description),
      desktop_(std::move(desktop)),
      post_(std::move(post_to_main)),
      shell_version_(std::move(shell_version)) {}

ShellContext::~ShellContext() = default;

platform::Desktop& ShellContext::desktop() {
  // The shell always installs a desktop; a context without one is a programming error.
  if (!desktop_) std::abort();
  return *desktop_;
}

platform::Window* ShellContext::window(std::string_view label) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](platform::Window* w) { return w->label() == label; });
  return it == windows_.end() ? nullptr : *it;
}

void ShellContext::remove_window(platform::Window* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void ShellContext::emit(std::string_view event, const nlohmann::json& payload,
                        const EventTarget& target) {
  const auto recipients = events_.recipients(event, target);
  if (recipients.empty()) return;
  const std::string message = event_message(event, payload);
  for (const auto& recipient : recipients) {
    platform::Window* holder = window(recipient.window_label);
    if (holder && holder->webview().label() == recipient.webview_label) {
      holder->webview().deliver_event(message);
    }
  }
}

void ShellContext::document_ended(std::string_view webview_label) {
  events_.clear(webview_label);
  app_listeners_.clear(webview_label);
  resources_.clear(webview_label);
  channels_.clear(webview_label);
}

}  // namespace tavrel::shell
