#pragma once
// The user's folders as GLib reports them (the XDG base and user directories), for the path
// family.

#include "shell/app_context.h"
#include "shell/families/path_folders.h"

namespace tavrel::shell::gtk {

path::SystemFolders read_system_folders();

// Puts the folders into the state registry, where the path family finds them.
void install_user_dirs(AppContext& app);

}  // namespace tavrel::shell::gtk
