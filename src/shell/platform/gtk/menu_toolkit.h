#pragma once
// Menus on GTK: a window's menu bar is a GtkMenuBar put into the window's box above the web view,
// with its accelerators in an accelerator group of the window; a context menu is a GtkMenu popped
// up over the web view. Widgets are built from the menu model and updated when it changes.

#include <memory>

#include "shell/families/menu_toolkit.h"

namespace tavrel::shell {
class ShellContext;
}

namespace tavrel::shell::gtk {

// The GTK menu toolkit, for the platform's services.
std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell);

}  // namespace tavrel::shell::gtk
