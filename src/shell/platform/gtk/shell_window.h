#pragma once
// One native window of the shell: a GtkWindow holding a vertical box, and in it the window's one
// web view (a menu bar, for example, can be put into the box above it).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "description/app_description.h"
#include "shell/page_injection.h"
#include "shell/platform/gtk/bridge_transport.h"
#include "shell/platform/gtk/downloads.h"
#include "shell/platform/gtk/drag_drop.h"
#include "shell/platform/gtk/engine.h"
#include "shell/platform/gtk/gobject_ptr.h"
#include "shell/platform/gtk/load_error_page.h"
#include "shell/platform/gtk/permissions.h"
#include "shell/platform/gtk/shortcuts.h"
#include "shell/platform/gtk/web_process_recovery.h"
#include "shell/platform/window.h"

namespace tavrel::shell {
class ShellContext;
}

namespace tavrel::shell::gtk {

// The settings every web view of the shell starts from.
GObjectPtr<WebKitSettings> engine_settings();

class ShellWindow final : public EngineWindow {
 public:
  // The web view belongs to `context`, the profile's web context. With `related`, it shares that
  // view's web process.
  static Result<std::unique_ptr<ShellWindow>> create(WindowSetup setup, WebKitWebContext* context,
                                                     WebKitWebView* related = nullptr);
  ~ShellWindow() override;

  // platform::Window
  const std::string& label() const override { return label_; }
  std::string title() const override;
  void set_title(const std::string& title) override;
  platform::Size inner_size() const override;
  platform::Size outer_size() const override;
  platform::Position inner_position() const override;
  platform::Position outer_position() const override;
  double scale_factor() const override;
  bool is_fullscreen() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_focused() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override { return maximizable_; }
  bool is_minimizable() const override { return minimizable_; }
  bool is_closable() const override;
  bool is_visible() const override;
  bool is_enabled() const override;
  bool is_always_on_top() const override;
  platform::Theme theme() const override;
  void toggle_maximize() override;
  std::optional<platform::Monitor> current_monitor() const override;
  platform::WebView& webview() override { return *this; }

  // platform::WebView (labelled like the window)
  platform::Position position() const override;
  platform::Size size() const override;
  void deliver_event(const std::string& json_text) override;

  GtkWindow* gtk_window() const override { return window_; }
  GtkBox* content_box() const { return box_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  explicit ShellWindow(WindowSetup& setup);
  void emit_host_event(std::string_view event, const nlohmann::json& payload);
  GdkWindowState window_state() const;

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
  static void on_theme(GObject*, GParamSpec*, gpointer self);
  static void on_zoom(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  std::string label_;
  ShellContext& shell_;
  std::function<void(EngineWindow*)> on_destroyed_;
  bool maximizable_;
  bool minimizable_;
  bool zoom_allowed_;
  GtkWindow* window_ = nullptr;  // owned by GTK's list of toplevels until destroyed
  GtkBox* box_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_;
  std::unique_ptr<BridgeTransport> transport_;
  std::unique_ptr<DragDropReporter> drag_drop_;
  std::unique_ptr<DownloadNotices> downloads_;
  std::unique_ptr<BrowserShortcuts> shortcuts_;
  std::unique_ptr<LoadErrorPage> error_page_;
  std::unique_ptr<WebProcessRecovery> recovery_;
  std::unique_ptr<PermissionPrompts> permissions_;
  gulong theme_handlers_[2] = {0, 0};
  platform::Size last_size_{-1, -1};
  platform::Position last_position_{-1e9, -1e9};
  int last_scale_ = 0;
  bool destroyed_ = false;
};

}  // namespace tavrel::shell::gtk
