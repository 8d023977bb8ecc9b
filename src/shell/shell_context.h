#pragma once
// The shell's services behind AppContext, shared by the built-in families: the description, the
// live windows, the event and listener registries, the resource table, the channels, the desktop
// and the way onto the main loop. Everything but post_to_main, desktop, resources and channels is
// main-thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_context.h"
#include "shell/app_listeners.h"
#include "shell/channel_registry.h"
#include "shell/event_hub.h"
#include "shell/platform/desktop.h"
#include "shell/platform/services.h"
#include "shell/platform/window.h"
#include "shell/resource_table.h"

namespace tavrel::shell {

class ShellContext final : public AppContext {
 public:
  using PostToMain = std::function<void(std::function<void()>)>;

  ShellContext(const description::AppDescription& description,
               std::unique_ptr<platform::Desktop> desktop, PostToMain post_to_main,
               std::string shell_version);
  ~ShellContext() override;

  const description::AppDescription& description() const override { return description_; }
  platform::Desktop& desktop() override;
  void post_to_main(std::function<void()> task) override { post_(std::move(task)); }
  ResourceTable* resources() override { return &resources_; }
  ChannelRegistry* channels() override { return &channels_; }
  platform::Window* window(std::string_view label) override;
  const platform::Services* services() const override { return services_ ? &*services_ : nullptr; }
  // Set once, before the families are called.
  void set_services(platform::Services services) { services_.emplace(std::move(services)); }

  const std::string& shell_version() const { return shell_version_; }

  // Windows in creation order; the shell adds a window once it exists and removes it when it is
  // destroyed.
  void add_window(platform::Window* window) { windows_.push_back(window); }
  void remove_window(platform::Window* window);
  const std::vector<platform::Window*>& windows() const { return windows_; }

  void set_screen(platform::Screen* screen) { screen_ = screen; }
  platform::Screen* screen() const { return screen_; }

  EventHub& events() { return events_; }
  AppListeners& app_listeners() { return app_listeners_; }

  // Sends an event to every listening web view that matches `target`.
  void emit(std::string_view event, const nlohmann::json& payload, const EventTarget& target);

  // The document in a web view ended: its listeners, resources and channels go with it.
  void document_ended(std::string_view webview_label);

  // Whether the permission policy recognises the page at `page_url` in web view `webview_label`:
  // a Local page, or a Remote one that a grant names. Without a check set, no page is.
  using PageCheck = std::function<bool(std::string_view page_url, std::string_view webview_label)>;
  void set_page_check(PageCheck check) { page_check_ = std::move(check); }
  bool recognises_page(std::string_view page_url, std::string_view webview_label) const {
    return page_check_ && page_check_(page_url, webview_label);
  }

 private:
  const description::AppDescription& description_;
  std::unique_ptr<platform::Desktop> desktop_;
  PostToMain post_;
  std::string shell_version_;
  std::vector<platform::Window*> windows_;
  platform::Screen* screen_ = nullptr;
  std::optional<platform::Services> services_;
  EventHub events_;
  AppListeners app_listeners_;
  ResourceTable resources_;
  ChannelRegistry channels_;
  PageCheck page_check_;
};

}  // namespace tavrel::shell
