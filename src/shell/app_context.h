#pragma once
// The shell's services as command families and extensions see them. The shell implements this;
// families reach windows, events, resources and the desktop only through it.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace tavrel::description {
struct AppDescription;
}
namespace tavrel::shell::platform {
class Desktop;
class Window;
}  // namespace tavrel::shell::platform

namespace tavrel::shell {

class ResourceTable;    // shell/resource_table.h
class ChannelRegistry;  // shell/channel_registry.h

class AppContext {
 public:
  virtual ~AppContext() = default;

  virtual const description::AppDescription& description() const = 0;
  virtual platform::Desktop& desktop() = 0;
  // Runs `task` on the main loop (from any thread).
  virtual void post_to_main(std::function<void()> task) = 0;

  // Objects that page commands create, per web view (shell/resource_table.h). Null in contexts
  // without a running shell, such as tests.
  virtual ResourceTable* resources() { return nullptr; }
  // Streaming channels from commands to their pages, per web view (shell/channel_registry.h).
  // Null in contexts without a running shell.
  virtual ChannelRegistry* channels() { return nullptr; }
  // The live window with this label, or null. Main thread only. The GTK backend gives access to
  // its widgets through shell/platform/gtk/gtk_window_access.h.
  virtual platform::Window* window(std::string_view /*label*/) { return nullptr; }

  // The state registry: one read-only value per type, set up once (by an extension's setup hook)
  // and read from any thread.
  template <typename T>
  void manage(std::shared_ptr<const T> value) {
    std::lock_guard lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <typename T>
  std::shared_ptr<const T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<const T>>(it->second);
  }

 private:
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::any> state_;
};

}  // namespace tavrel::shell
