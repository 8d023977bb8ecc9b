#pragma once
// The Windows shell's run: the portable core over the Win32 backend.

#include "base/result.h"
#include "description/app_description.h"
#include "shell/app_builder.h"

namespace tavrel::shell::win32 {

// As shell::run: returns an error only when the shell cannot be set up; a window that cannot be
// created is a fatal error inside the loop; the last window's end or a quit request ends the
// process with status 0.
Result<void> run(AppBuilder builder, description::AppDescription description);

}  // namespace tavrel::shell::win32
