#pragma once
// The portable shell core: the context, the worker pool, the families and extensions, the bridge
// and its dispatcher, the registry of live windows and the rule that the application ends with
// its last window, over one platform backend (shell/platform/backend.h).

#include "base/result.h"
#include "description/app_description.h"
#include "shell/app_builder.h"
#include "shell/platform/backend.h"

namespace tavrel::shell {

// Runs the shell on `backend` as shell::run (shell/shell.h) describes. Returns without an error
// only when the backend's exit_process() returned, as a test's backend does, after ending the
// application normally.
Result<void> run_on_backend(platform::Backend& backend, AppBuilder builder,
                            description::AppDescription desc);

}  // namespace tavrel::shell
