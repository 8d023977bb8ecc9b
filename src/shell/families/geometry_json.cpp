#include "shell/families/geometry_json.h"

namespace tavrel::shell {

nlohmann::json size_json(platform::Size size, double scale_factor) {
  return {
      {"width", size.width},
      {"height", size.height},
      {"scaleFactor", scale_factor},
      {"physical", {{"width", size.width * scale_factor}, {"height", size.height * scale_factor}}}};
}

nlohmann::json position_json(platform::Position position, double scale_factor) {
  return {{"x", position.x},
          {"y", position.y},
          {"scaleFactor", scale_factor},
          {"physical", {{"x", position.x * scale_factor}, {"y", position.y * scale_factor}}}};
}

nlohmann::json monitor_json(const platform::Monitor& monitor) {
  const double scale = monitor.scale_factor;
  return {{"name", monitor.name},
          {"scaleFactor", scale},
          {"position", position_json(monitor.position, scale)},
          {"size", size_json(monitor.size, scale)},
          {"workArea",
           {{"position", position_json(monitor.work_area_position, scale)},
            {"size", size_json(monitor.work_area_size, scale)}}}};
}

}  // namespace tavrel::shell
