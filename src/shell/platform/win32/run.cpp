#include "shell/platform/win32/run.h"

#include <utility>

#include "shell/core.h"
#include "shell/platform/win32/win32_backend.h"

namespace tavrel::shell::win32 {

Result<void> run(AppBuilder builder, description::AppDescription description) {
  // The loop ends the process from inside, so this frame is left only after a fatal error or
  // when the shell cannot be set up. This build has no web-view adapter: the engine is missing.
  Win32Backend backend;
  return run_on_backend(backend, std::move(builder), std::move(description));
}

}  // namespace tavrel::shell::win32
