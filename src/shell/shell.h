#pragma once
// Running the shell: the event loop on the calling (main) thread, the engine check, the command
// families and extensions, and the windows of the description.

#include "base/result.h"
#include "description/app_description.h"
#include "shell/app_builder.h"

namespace tavrel::shell {

// Returns only when the shell cannot be built or started, with the error's description, or, with
// no error, when another instance already runs on the profile and was asked to come forward. Once
// the loop runs, the shell ends the process itself with status 0 when the last window is destroyed.
// A fatal error inside the loop (a window that cannot be created, the web engine missing) stops
// the loop and is then raised as a fatal error of the main thread (startup/fatal.h), which
// reports it and unwinds to the start-up sequence's boundary.
Result<void> run(AppBuilder builder, description::AppDescription desc);

}  // namespace tavrel::shell
