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
  ~WebKitProfile() override { release_warm_view(); }
  WebKitProfile(const WebKitProfile&) = delete;
  WebKitProfile& operator=(const WebKitProfile&) = delete;

  void warm_up(const std::string& host) override {
    // Starts the network process, which then resolves the host while the rest starts.
    webkit_web_context_prefetch_dns(profile_.context.get(), host.c_str());
    if (warm_view_) return;
    // A view that is never shown and loads the empty document: its web process starts now, and
    // the first window's view, related to it, takes the process over.
    GObjectPtr<WebKitSettings> settings = engine_settings();
    warm_view_ = GObjectPtr<WebKitWebView>::retain(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile_.context.get(),
                                     "settings", settings.get(), nullptr)));
    webkit_web_view_load_uri(warm_view_.get(), "about:blank");
  }

  Result<std::unique_ptr<EngineWindow>> create_window(WindowSetup setup) override {
    auto window = ShellWindow::create(std::move(setup), profile_.context.get(), warm_view_.get());
    // Once a window's view holds the process, the warm view has done its work.
    release_warm_view();
    if (!window) return window.error();
    return std::unique_ptr<EngineWindow>(std::move(*window));
  }

 private:
  void release_warm_view() {
    if (!warm_view_) return;
    gtk_widget_destroy(GTK_WIDGET(warm_view_.get()));
    warm_view_ = {};
  }

  WebProfile profile_;
  GObjectPtr<WebKitWebView> warm_view_;  // until the first window exists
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
