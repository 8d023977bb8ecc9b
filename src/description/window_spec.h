#pragma once
// The settings of one window, under the keys of the shell's window record. Each key of the record
// is a member named in snake_case (`minWidth` is `min_width`, `dragDropEnabled` is
// `drag_drop_enabled`, ...). A key whose value may be absent is a std::optional; every other key
// is always present. Lengths and positions are logical (device-independent) pixels.
//
// Texts are std::string_view because every WindowSpec of this program is compiled-in constant
// data (see main_window.h) with static storage.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::description {

// A window's page: a page relative to the service address, or an absolute URL.
struct WindowUrl {
  enum class Kind { RelativePage, AbsoluteUrl };
  Kind kind = Kind::RelativePage;
  std::string_view text;
};

enum class Theme { Light, Dark };

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Margins that keep a window inside its monitor's work area.
struct OverflowMargin {
  double width = 0;
  double height = 0;
};

enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class TitleBarStyle { Ordinary, Transparent, Overlay };

struct WindowSpec {
  // Identity and page.
  std::string_view label;
  bool create = true;
  WindowUrl url;
  std::string_view title;
  std::optional<std::string_view> parent;  // label of the owner window

  // Geometry.
  double width = 0;
  double height = 0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<OverflowMargin> prevent_overflow;

  // Window behaviour and appearance.
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  std::optional<Theme> theme;
  std::optional<Color> background_color;
  std::optional<std::string_view> window_effects;  // name of a background material effect
  std::optional<std::string_view> window_classname;

  // Web view.
  std::optional<std::string_view> user_agent;
  std::optional<std::string_view> additional_browser_args;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool javascript_disabled = false;
  bool incognito = false;
  std::optional<std::string_view> data_directory;
  std::optional<std::string_view> proxy_url;
  std::optional<bool> devtools;
  bool use_https_scheme = false;
  std::optional<BackgroundThrottling> background_throttling;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;

  // The record's remaining keys, which this program leaves neutral.
  TitleBarStyle title_bar_style = TitleBarStyle::Ordinary;
  std::optional<std::string_view> tabbing_identifier;
  std::optional<std::string_view> data_store_identifier;
  bool link_previews = true;
  bool general_autofill = true;
};

}  // namespace tavrel::description
