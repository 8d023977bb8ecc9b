#include "shell/platform/gtk/engine_probe.h"

#include <webkit2/webkit2.h>

#include "shell/engine_presence.h"

namespace tavrel::shell::gtk {

bool engine_available() {
  // Message handlers with replies in named script worlds arrived in 2.40.
  const bool version_ok = webkit_get_major_version() > 2 ||
                          (webkit_get_major_version() == 2 && webkit_get_minor_version() >= 40);
  return version_ok && engine_helpers_present(TAVREL_ENGINE_PROBE_DIR);
}

}  // namespace tavrel::shell::gtk
