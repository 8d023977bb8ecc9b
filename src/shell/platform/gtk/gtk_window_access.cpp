#include "shell/platform/gtk/gtk_window_access.h"

#include "shell/platform/gtk/shell_window.h"

namespace tavrel::shell::gtk {

GtkWindow* native_window(platform::Window& window) {
  auto* shell_window = dynamic_cast<ShellWindow*>(&window);
  return shell_window ? shell_window->gtk_window() : nullptr;
}

GtkBox* content_box(platform::Window& window) {
  auto* shell_window = dynamic_cast<ShellWindow*>(&window);
  return shell_window ? shell_window->content_box() : nullptr;
}

WebKitWebView* native_web_view(platform::Window& window) {
  auto* shell_window = dynamic_cast<ShellWindow*>(&window);
  return shell_window ? shell_window->web_view() : nullptr;
}

}  // namespace tavrel::shell::gtk
