#pragma once
// For GTK code of other families (menus, for example): the widgets behind a shell window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/platform/window.h"

namespace tavrel::shell::gtk {

// The GtkWindow, the vertical box that holds the web view (add a menu bar above it with
// gtk_box_pack_start and gtk_box_reorder_child(box, bar, 0)), and the web view. Null when `window`
// is not a window of the GTK shell.
GtkWindow* native_window(platform::Window& window);
GtkBox* content_box(platform::Window& window);
WebKitWebView* native_web_view(platform::Window& window);

}  // namespace tavrel::shell::gtk
