#include "shell/platform/gtk/desktop_factory.h"

#include "shell/platform/gtk/desktop_gio.h"

namespace tavrel::shell::gtk {

std::unique_ptr<platform::Desktop> make_desktop() {
  return make_gio_desktop();
}

}  // namespace tavrel::shell::gtk
