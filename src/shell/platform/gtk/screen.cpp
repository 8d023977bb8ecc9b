/*
 * Answers questions about monitors and the pointer by asking GDK afresh on each call, so a monitor
 * that was plugged in or removed shows in the next answer. The point lookup walks the list that
 * monitors() builds. Without a default display the list is empty and the other answers hold no
 * value.
 */
#include "shell/platform/gtk/screen.h"

#include <gdk/gdk.h>

#include "shell/platform/gtk/monitor_info.h"

namespace tavrel::shell::gtk {

std::vector<platform::Monitor> GdkScreenInfo::monitors() const {
  std::vector<platform::Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    // A null monitor is skipped, so the list may be shorter than the count.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      out.push_back(describe_monitor(monitor));
    }
  }
  return out;
}

std::optional<platform::Monitor> GdkScreenInfo::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X servers without a configured primary output report none; the first output stands in then,
  // as it does for the desktop itself.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return std::nullopt;
  return describe_monitor(monitor);
}

std::optional<platform::Monitor> GdkScreenInfo::monitor_from_point(platform::Position point) const {
  for (const auto& monitor : monitors()) {
    // The left and top edges belong to a monitor, the right and bottom ones do not: one at x 0 and
    // 1920 wide holds 1919 but not 1920, which falls to its right-hand neighbour.
    if (point.x >= monitor.position.x && point.y >= monitor.position.y &&
        point.x < monitor.position.x + monitor.size.width &&
        point.y < monitor.position.y + monitor.size.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

std::optional<platform::Position> GdkScreenInfo::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // A seat need not have a pointer; the answer is then no position rather than (0, 0).
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return platform::Position{double(x), double(y)};
}

}  // namespace tavrel::shell::gtk
