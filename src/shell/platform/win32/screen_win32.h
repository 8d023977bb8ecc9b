#pragma once
// The monitors as the system reports them to a per-monitor-aware process, in logical pixels:
// each monitor's physical rectangles divided by its own scale (its dots per inch over 96).

#include "shell/platform/window.h"

namespace tavrel::shell::win32 {

class Win32Screen final : public platform::Screen {
 public:
  // In the system's order (EnumDisplayMonitors); the name is the display device's ("\\.\DISPLAY1").
  std::vector<platform::Monitor> monitors() const override;
  std::optional<platform::Monitor> primary_monitor() const override;
  std::optional<platform::Monitor> monitor_from_point(platform::Position point) const override;
  // The cursor in logical pixels of the monitor under it.
  std::optional<platform::Position> cursor_position() const override;
};

}  // namespace tavrel::shell::win32
