#pragma once
// What the shell's families ask of a native window, its web view and the screen. Each backend
// implements these; everything here is called on the main thread only.

#include <optional>
#include <string>
#include <vector>

namespace tavrel::shell::platform {

// Lengths and positions in logical (device-independent) pixels.
struct Size {
  double width = 0;
  double height = 0;
};
struct Position {
  double x = 0;
  double y = 0;
};

struct Monitor {
  std::string name;  // the output's model or connector name; may be empty
  Position position;
  Size size;
  Position work_area_position;
  Size work_area_size;
  double scale_factor = 1;
};

enum class Theme { Light, Dark };

class WebView {
 public:
  virtual ~WebView() = default;
  virtual const std::string& label() const = 0;
  // Position inside the window's content area and size, logical pixels.
  virtual Position position() const = 0;
  virtual Size size() const = 0;
  // Hands a host event (a JSON text) to the current document's page API.
  virtual void deliver_event(const std::string& json_text) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
  virtual void set_title(const std::string& title) = 0;

  virtual Size inner_size() const = 0;  // the content area
  virtual Size outer_size() const = 0;  // with the frame, when the window manager reports it
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;
  virtual double scale_factor() const = 0;

  virtual bool is_fullscreen() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual Theme theme() const = 0;

  virtual void toggle_maximize() = 0;

  // The monitor that holds most of the window, if the display reports one.
  virtual std::optional<Monitor> current_monitor() const = 0;

  // Every window holds exactly one web view, labelled like the window.
  virtual WebView& webview() = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  // The monitor containing the point (logical desktop coordinates), if any.
  virtual std::optional<Monitor> monitor_from_point(Position point) const = 0;
  virtual std::optional<Position> cursor_position() const = 0;
};

}  // namespace tavrel::shell::platform
