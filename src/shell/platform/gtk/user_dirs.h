#pragma once
// The user's folders as GLib reports them (the XDG base and user directories), for the path
// family.

#include "shell/families/path_folders.h"

namespace tavrel::shell::gtk {

path::SystemFolders read_system_folders();

}  // namespace tavrel::shell::gtk
