#pragma once
// The Windows shell's run: event loop on the main thread, engine check, windows at the loop's
// first ready notification.

#include "base/result.h"
#include "description/app_description.h"
#include "shell/app_builder.h"

namespace tavrel::shell::win32 {

inline constexpr char kRuntimeMissingText[] =
    "runtime error: Could not find the webview runtime, make sure it is installed";

// Returns an error only when the shell cannot be set up; a window that cannot be created is a
// fatal error inside the loop; a quit message or the last window's end ends the loop, status 0.
Result<void> run(AppBuilder builder, description::AppDescription description);

}  // namespace tavrel::shell::win32
