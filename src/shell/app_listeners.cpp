#include "shell/app_listeners.h"

#include <utility>

namespace tavrel::shell {

std::uint64_t AppListeners::add(std::string_view webview_label, std::string event) {
  std::uint64_t id = next_id_++;
  auto it = by_webview_.find(webview_label);
  if (it == by_webview_.end()) {
    it = by_webview_.emplace(std::string(webview_label), decltype(it->second){}).first;
  }
  it->second.emplace(id, std::move(event));
  return id;
}

bool AppListeners::remove(std::string_view webview_label, std::string_view event,
                          std::uint64_t id) {
  auto view = by_webview_.find(webview_label);
  if (view == by_webview_.end()) return false;
  auto listener = view->second.find(id);
  if (listener == view->second.end() || listener->second != event) return false;
  view->second.erase(listener);
  return true;
}

void AppListeners::clear(std::string_view webview_label) {
  auto view = by_webview_.find(webview_label);
  if (view != by_webview_.end()) by_webview_.erase(view);
}

std::size_t AppListeners::count(std::string_view webview_label) const {
  auto view = by_webview_.find(webview_label);
  return view == by_webview_.end() ? 0 : view->second.size();
}

}  // namespace tavrel::shell
