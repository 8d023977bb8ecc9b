#pragma once
// The desktop integration the GTK shell hands to extensions.

#include <memory>

#include "shell/platform/desktop.h"

namespace tavrel::shell::gtk {

std::unique_ptr<platform::Desktop> make_desktop();

}  // namespace tavrel::shell::gtk
