#pragma once
// The user's folders as Windows reports them, for the path family.

#include "shell/families/path_folders.h"

namespace tavrel::shell::win32 {

// Reads every folder once: the known folders of the current user (home is the profile, cache and
// data the local application data, config the roaming one), the temporary folder for runtime and
// temp, the working directory, and the folder holding the program file as the executable one. A
// known folder the system does not report is absent (or empty for those that must exist).
path::SystemFolders read_system_folders();

}  // namespace tavrel::shell::win32
