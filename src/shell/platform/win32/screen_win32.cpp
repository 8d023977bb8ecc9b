/*
 * Answers monitor and cursor queries by asking Windows afresh on each call; nothing is cached. The
 * monitor queries share one enumeration, whose callback turns each handle into a logical-pixel
 * description, and then keep all, the primary or the one holding a point. Physical coordinates are
 * divided by the scale of the monitor they belong to, so every conversion needs that monitor
 * first.
 */
#include "shell/platform/win32/screen_win32.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellscalingapi.h>

#include "base/system/wide_text.h"
#include "shell/platform/win32/spec_window.h"

namespace tavrel::shell::win32 {

namespace {

struct Described {
  platform::Monitor monitor;
  bool primary = false;
};

// Dividing by the double keeps fractions: 144 dots per inch give 1.5. A failed query or a zero
// answer falls back to the system's value, so callers never divide by zero.
double scale_of(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
    return GetDpiForSystem() / kLogicalDpi;
  }
  return dpi_x / kLogicalDpi;
}

std::optional<Described> describe(HMONITOR handle) {
  MONITORINFOEXW info{};
  // The size tells the system that this is the extended structure, whose szDevice supplies the
  // name.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return std::nullopt;
  const double scale = scale_of(handle);
  // At scale 1.5, a left edge of 1920 becomes 1280.
  const auto position = [scale](const RECT& rect) {
    return platform::Position{rect.left / scale, rect.top / scale};
  };
  const auto size = [scale](const RECT& rect) {
    return platform::Size{(rect.right - rect.left) / scale, (rect.bottom - rect.top) / scale};
  };
  Described out;
  out.monitor.name = system::narrow(info.szDevice);
  out.monitor.position = position(info.rcMonitor);
  out.monitor.size = size(info.rcMonitor);
  out.monitor.work_area_position = position(info.rcWork);
  out.monitor.work_area_size = size(info.rcWork);
  out.monitor.scale_factor = scale;
  out.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  return out;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  if (auto described = describe(monitor)) {
    reinterpret_cast<std::vector<Described>*>(list)->push_back(std::move(*described));
  }
  // TRUE continues the enumeration, so a monitor that cannot be described is merely left out.
  return TRUE;
}

std::vector<Described> all_monitors() {
  std::vector<Described> list;
  EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

bool contains(const platform::Monitor& monitor, platform::Position point) {
  // Right and bottom edges are exclusive.
  return point.x >= monitor.position.x && point.y >= monitor.position.y &&
         point.x < monitor.position.x + monitor.size.width &&
         point.y < monitor.position.y + monitor.size.height;
}

}  // namespace

std::vector<platform::Monitor> Win32Screen::monitors() const {
  std::vector<platform::Monitor> out;
  for (Described& described : all_monitors())
    out.push_back(std::move(described.monitor));
  return out;
}

std::optional<platform::Monitor> Win32Screen::primary_monitor() const {
  for (Described& described : all_monitors()) {
    if (described.primary) return std::move(described.monitor);
  }
  return std::nullopt;
}

std::optional<platform::Monitor> Win32Screen::monitor_from_point(platform::Position point) const {
  for (Described& described : all_monitors()) {
    if (contains(described.monitor, point)) return std::move(described.monitor);
  }
  return std::nullopt;
}

std::optional<platform::Position> Win32Screen::cursor_position() const {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return std::nullopt;
  // Uses the nearest monitor's scale, the same divisor as that monitor's own position.
  const double scale = scale_of(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST));
  return platform::Position{cursor.x / scale, cursor.y / scale};
}

}  // namespace tavrel::shell::win32
