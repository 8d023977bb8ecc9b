// The window record of `main`, key by key, as the description hands it to the shell.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "description/build_description.h"

namespace tavrel::description {
namespace {

// Each value as text, so that the whole record compares as one table.
std::string show(bool value) {
  return value ? "true" : "false";
}
std::string show(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string show(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}
std::string show(const WindowUrl& value) {
  return (value.kind == WindowUrl::Kind::RelativePage ? "relative " : "absolute ") +
         show(value.text);
}
std::string show(Theme value) {
  return value == Theme::Light ? "light" : "dark";
}
std::string show(const Color& value) {
  return "rgba(" + std::to_string(value.red) + "," + std::to_string(value.green) + "," +
         std::to_string(value.blue) + "," + std::to_string(value.alpha) + ")";
}
std::string show(const OverflowMargin& value) {
  return "margin " + show(value.width) + "x" + show(value.height);
}
std::string show(BackgroundThrottling value) {
  switch (value) {
    case BackgroundThrottling::Disabled:
      return "disabled";
    case BackgroundThrottling::Suspend:
      return "suspend";
    case BackgroundThrottling::Throttle:
      return "throttle";
  }
  return "?";
}
std::string show(ScrollBarStyle value) {
  return value == ScrollBarStyle::Default ? "default" : "fluentOverlay";
}
std::string show(TitleBarStyle value) {
  switch (value) {
    case TitleBarStyle::Ordinary:
      return "ordinary";
    case TitleBarStyle::Transparent:
      return "transparent";
    case TitleBarStyle::Overlay:
      return "overlay";
  }
  return "?";
}
template <typename T>
std::string show(const std::optional<T>& value) {
  return value ? show(*value) : "none";
}

using Record = std::vector<std::pair<std::string, std::string>>;

Record record_of(const WindowSpec& w) {
  return {
      {"label", show(w.label)},
      {"create", show(w.create)},
      {"url", show(w.url)},
      {"title", show(w.title)},
      {"parent", show(w.parent)},
      {"width", show(w.width)},
      {"height", show(w.height)},
      {"minWidth", show(w.min_width)},
      {"minHeight", show(w.min_height)},
      {"maxWidth", show(w.max_width)},
      {"maxHeight", show(w.max_height)},
      {"x", show(w.x)},
      {"y", show(w.y)},
      {"center", show(w.center)},
      {"preventOverflow", show(w.prevent_overflow)},
      {"resizable", show(w.resizable)},
      {"maximizable", show(w.maximizable)},
      {"minimizable", show(w.minimizable)},
      {"closable", show(w.closable)},
      {"fullscreen", show(w.fullscreen)},
      {"maximized", show(w.maximized)},
      {"visible", show(w.visible)},
      {"focus", show(w.focus)},
      {"focusable", show(w.focusable)},
      {"decorations", show(w.decorations)},
      {"transparent", show(w.transparent)},
      {"shadow", show(w.shadow)},
      {"alwaysOnTop", show(w.always_on_top)},
      {"alwaysOnBottom", show(w.always_on_bottom)},
      {"visibleOnAllWorkspaces", show(w.visible_on_all_workspaces)},
      {"skipTaskbar", show(w.skip_taskbar)},
      {"contentProtected", show(w.content_protected)},
      {"theme", show(w.theme)},
      {"backgroundColor", show(w.background_color)},
      {"windowEffects", show(w.window_effects)},
      {"windowClassname", show(w.window_classname)},
      {"userAgent", show(w.user_agent)},
      {"additionalBrowserArgs", show(w.additional_browser_args)},
      {"dragDropEnabled", show(w.drag_drop_enabled)},
      {"zoomHotkeysEnabled", show(w.zoom_hotkeys_enabled)},
      {"browserExtensionsEnabled", show(w.browser_extensions_enabled)},
      {"javascriptDisabled", show(w.javascript_disabled)},
      {"incognito", show(w.incognito)},
      {"dataDirectory", show(w.data_directory)},
      {"proxyUrl", show(w.proxy_url)},
      {"devtools", show(w.devtools)},
      {"useHttpsScheme", show(w.use_https_scheme)},
      {"backgroundThrottling", show(w.background_throttling)},
      {"scrollBarStyle", show(w.scroll_bar_style)},
      {"titleBarStyle", show(w.title_bar_style)},
      {"tabbingIdentifier", show(w.tabbing_identifier)},
      {"dataStoreIdentifier", show(w.data_store_identifier)},
      {"linkPreviews", show(w.link_previews)},
      {"generalAutofill", show(w.general_autofill)},
  };
}

// The window record of `main` as the application's design fixes it.
const Record kExpectedMain = {
    {"label", "\"main\""},
    {"create", "true"},
    {"url", "relative \"index.html\""},
    {"title", "\"Tavrel\""},
    {"parent", "none"},
    {"width", "1200"},
    {"height", "820"},
    {"minWidth", "380"},
    {"minHeight", "560"},
    {"maxWidth", "none"},
    {"maxHeight", "none"},
    {"x", "none"},
    {"y", "none"},
    {"center", "true"},
    {"preventOverflow", "none"},
    {"resizable", "true"},
    {"maximizable", "true"},
    {"minimizable", "true"},
    {"closable", "true"},
    {"fullscreen", "false"},
    {"maximized", "false"},
    {"visible", "true"},
    {"focus", "true"},
    {"focusable", "true"},
    {"decorations", "true"},
    {"transparent", "false"},
    {"shadow", "true"},
    {"alwaysOnTop", "false"},
    {"alwaysOnBottom", "false"},
    {"visibleOnAllWorkspaces", "false"},
    {"skipTaskbar", "false"},
    {"contentProtected", "false"},
    {"theme", "none"},
    {"backgroundColor", "none"},
    {"windowEffects", "none"},
    {"windowClassname", "none"},
    {"userAgent", "none"},
    {"additionalBrowserArgs", "none"},
    {"dragDropEnabled", "true"},
    {"zoomHotkeysEnabled", "false"},
    {"browserExtensionsEnabled", "false"},
    {"javascriptDisabled", "false"},
    {"incognito", "false"},
    {"dataDirectory", "none"},
    {"proxyUrl", "none"},
    {"devtools", "none"},
    {"useHttpsScheme", "false"},
    {"backgroundThrottling", "none"},
    {"scrollBarStyle", "default"},
    {"titleBarStyle", "ordinary"},
    {"tabbingIdentifier", "none"},
    {"dataStoreIdentifier", "none"},
    {"linkPreviews", "true"},
    {"generalAutofill", "true"},
};

TEST(MainWindowSpec, EveryKeyHasItsValue) {
  const AppDescription description = build_description({}).value();
  ASSERT_EQ(description.window_specs.size(), 1u);
  const Record actual = record_of(description.window_specs.front());
  ASSERT_EQ(actual.size(), kExpectedMain.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i], kExpectedMain[i]) << "key " << kExpectedMain[i].first;
  }
}

TEST(MainWindowSpec, TitleIsTheDisplayName) {
  const AppDescription description = build_description({}).value();
  EXPECT_EQ(description.window_specs.front().title, description.display_name);
}

}  // namespace
}  // namespace tavrel::description
