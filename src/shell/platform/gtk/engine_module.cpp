// The engine module's entry point: the web engine behind the program's Engine interface.

#include <memory>
#include <string>
#include <utility>

#include "shell/platform/gtk/engine.h"
#include "shell/platform/gtk/engine_probe.h"
#include "shell/platform/gtk/menu_toolkit.h"
#include "shell/platform/gtk/shell_window.h"
#include "shell/platform/gtk/web_profile.h"

namespace tavrel::shell::gtk {

namespace {

class WebKitProfile final : public EngineProfile {
 public:
  explicit WebKitProfile(WebProfile profile) : profile_(std::move(profile)) {}

  Result<std::unique_ptr<EngineWindow>> create_window(WindowSetup setup) override {
    auto window = ShellWindow::create(std::move(setup), profile_.context.get());
    if (!window) return window.error();
    return std::unique_ptr<EngineWindow>(std::move(*window));
  }

 private:
  WebProfile profile_;
};

class WebKitEngine final : public Engine {
 public:
  bool usable() const override { return engine_available(); }

  Result<std::unique_ptr<EngineProfile>> open_profile(const std::string& app_identifier) override {
    auto profile = make_web_profile(app_identifier);
    if (!profile) return profile.error();
    return std::unique_ptr<EngineProfile>(std::make_unique<WebKitProfile>(std::move(*profile)));
  }

  std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell) override {
    return gtk::make_menu_toolkit(shell);
  }
};

}  // namespace

}  // namespace tavrel::shell::gtk

extern "C" __attribute__((visibility("default"))) tavrel::shell::gtk::Engine* tavrel_engine() {
  static tavrel::shell::gtk::WebKitEngine engine;
  return &engine;
}
