#pragma once
// The shell's services as command families and extensions see them. The shell implements this;
// families reach windows, events, resources and the desktop only through it.

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "shell/external_links.h"

namespace tavrel::description {
struct AppDescription;
}
namespace tavrel::shell::platform {
class Desktop;
class Services;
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

  // The platform's services (shell/platform/services.h), there for the life of a running shell.
  // Null in contexts without one, such as tests.
  virtual const platform::Services* services() const { return nullptr; }

  // Where addresses that leave the program go; set once by an extension's setup hook, before any
  // window exists, and read on the main thread afterwards. Null until then.
  void set_external_link_handler(ExternalLinkHandler handler) {
    external_links_ = std::make_shared<const ExternalLinkHandler>(std::move(handler));
  }
  std::shared_ptr<const ExternalLinkHandler> external_link_handler() const {
    return external_links_;
  }

 private:
  std::shared_ptr<const ExternalLinkHandler> external_links_;
};

}  // namespace tavrel::shell
