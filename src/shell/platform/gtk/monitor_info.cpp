#include "shell/platform/gtk/monitor_info.h"

namespace tavrel::shell::gtk {

platform::Monitor describe_monitor(GdkMonitor* monitor) {
  platform::Monitor out;
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  out.position = {double(area.x), double(area.y)};
  out.size = {double(area.width), double(area.height)};
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  out.work_area_position = {double(work.x), double(work.y)};
  out.work_area_size = {double(work.width), double(work.height)};
  out.scale_factor = gdk_monitor_get_scale_factor(monitor);
  return out;
}

}  // namespace tavrel::shell::gtk
