#pragma once
// The window record of the one window `main`, as compiled-in data. Every key is written out, so
// that the record reads as the complete table it is.

#include <string_view>

#include "description/window_spec.h"

namespace tavrel::description {

// The title is the display name of the build's variant; it must have static storage.
constexpr WindowSpec main_window(std::string_view title) {
  return WindowSpec{
      // Identity and page.
      .label = "main",
      .create = true,
      .url = {.kind = WindowUrl::Kind::RelativePage, .text = "index.html"},
      .title = title,
      .parent = std::nullopt,

      // Geometry.
      .width = 1200,
      .height = 820,
      .min_width = 380,
      .min_height = 560,
      .max_width = std::nullopt,
      .max_height = std::nullopt,
      .x = std::nullopt,
      .y = std::nullopt,
      .center = true,
      .prevent_overflow = std::nullopt,

      // Window behaviour and appearance.
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .fullscreen = false,
      .maximized = false,
      .visible = true,
      .focus = true,
      .focusable = true,
      .decorations = true,
      .transparent = false,
      .shadow = true,
      .always_on_top = false,
      .always_on_bottom = false,
      .visible_on_all_workspaces = false,
      .skip_taskbar = false,
      .content_protected = false,
      .theme = std::nullopt,
      .background_color = std::nullopt,
      .window_effects = std::nullopt,
      .window_classname = std::nullopt,

      // Web view.
      .user_agent = std::nullopt,
      .additional_browser_args = std::nullopt,
      .drag_drop_enabled = true,
      .zoom_hotkeys_enabled = false,
      .browser_extensions_enabled = false,
      .javascript_disabled = false,
      .incognito = false,
      .data_directory = std::nullopt,
      .proxy_url = std::nullopt,
      .devtools = std::nullopt,
      .use_https_scheme = false,
      .background_throttling = std::nullopt,
      .scroll_bar_style = ScrollBarStyle::Default,

      // Neutral keys.
      .title_bar_style = TitleBarStyle::Ordinary,
      .tabbing_identifier = std::nullopt,
      .data_store_identifier = std::nullopt,
      .link_previews = true,
      .general_autofill = true,
  };
}

}  // namespace tavrel::description
