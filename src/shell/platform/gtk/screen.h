#pragma once
// The display's monitors and the pointer, through GDK.

#include "shell/platform/window.h"

namespace tavrel::shell::gtk {

class GdkScreenInfo final : public platform::Screen {
 public:
  std::vector<platform::Monitor> monitors() const override;
  std::optional<platform::Monitor> primary_monitor() const override;
  std::optional<platform::Monitor> monitor_from_point(platform::Position point) const override;
  std::optional<platform::Position> cursor_position() const override;
};

}  // namespace tavrel::shell::gtk
