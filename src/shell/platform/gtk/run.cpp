// Running the shell on GTK: the portable core over the GTK backend. The web engine itself is
// reached only through the engine module (engine.h), which is opened at run time, so that a
// missing engine library is met by the engine check.

#include <utility>

#include "shell/core.h"
#include "shell/platform/gtk/gtk_backend.h"
#include "shell/shell.h"

namespace tavrel::shell {

Result<void> run(AppBuilder builder, description::AppDescription desc) {
  // The loop ends the process from inside, so this frame is left only after a fatal error.
  gtk::GtkBackend backend;
  return run_on_backend(backend, std::move(builder), std::move(desc));
}

}  // namespace tavrel::shell
