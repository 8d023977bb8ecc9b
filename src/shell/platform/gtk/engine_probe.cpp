#include "shell/platform/gtk/engine_probe.h"

#include <webkit2/webkit2.h>

#include "shell/platform/gtk/engine_presence.h"

namespace tavrel::shell::gtk {

bool engine_available() {
  // The version of the library actually loaded, not the one this module was built against.
  return engine_version_supported(webkit_get_major_version(), webkit_get_minor_version()) &&
         engine_helpers_present(TAVREL_ENGINE_HELPER_DIR);
}

}  // namespace tavrel::shell::gtk
