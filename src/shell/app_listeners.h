#pragma once
// App-level listeners that a page registers for application events, kept per web view and
// forgotten with the document. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tavrel::shell {

class AppListeners {
 public:
  // A new listener id, unique within the run.
  std::uint64_t add(std::string_view webview_label, std::string event);
  // False when the web view has no listener with this event and id.
  bool remove(std::string_view webview_label, std::string_view event, std::uint64_t id);
  void clear(std::string_view webview_label);
  std::size_t count(std::string_view webview_label) const;

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> by_webview_;
};

}  // namespace tavrel::shell
