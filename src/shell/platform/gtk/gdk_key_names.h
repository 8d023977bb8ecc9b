#pragma once
// The names GDK gives the keys of menu accelerators (shell/families/menu_accelerator.h).

#include <string>
#include <string_view>

namespace tavrel::shell::gtk {

// The GDK key name (as gdk_keyval_from_name reads it) of a portable key name, or empty for a
// name that is not one.
std::string gdk_key_name(std::string_view portable);

}  // namespace tavrel::shell::gtk
