#include "shell/platform/gtk/desktop_factory.h"

#if TAVREL_HAVE_GIO_DESKTOP
#include "shell/platform/gtk/desktop_gio.h"
#endif

namespace tavrel::shell::gtk {

std::unique_ptr<platform::Desktop> make_desktop() {
#if TAVREL_HAVE_GIO_DESKTOP
  return make_gio_desktop();
#else
  return nullptr;
#endif
}

}  // namespace tavrel::shell::gtk
