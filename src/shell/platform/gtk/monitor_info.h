#pragma once
// GdkMonitor to the shell's monitor record.

#include <gdk/gdk.h>

#include "shell/platform/window.h"

namespace tavrel::shell::gtk {

platform::Monitor describe_monitor(GdkMonitor* monitor);

}  // namespace tavrel::shell::gtk
