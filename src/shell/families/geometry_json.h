#pragma once
// The JSON shapes in which window, web view and monitor geometry reach the page:
//   size:     {"width", "height", "scaleFactor", "physical": {"width", "height"}}
//   position: {"x", "y", "scaleFactor", "physical": {"x", "y"}}
//   monitor:  {"name", "scaleFactor", "position", "size", "workArea": {"position", "size"}}
// Top-level lengths are logical pixels; "physical" holds the same lengths times the scale factor.

#include <nlohmann/json.hpp>

#include "shell/platform/window.h"

namespace tavrel::shell {

nlohmann::json size_json(platform::Size size, double scale_factor);
nlohmann::json position_json(platform::Position position, double scale_factor);
nlohmann::json monitor_json(const platform::Monitor& monitor);

}  // namespace tavrel::shell
