/*
 * Lets tests exercise window code without opening a window. One object plays both the window and
 * its web view, so what is delivered through webview() ends up in the same delivered list, in
 * order. Tests set the public fields directly, and the getters read them back; the other answers
 * are constants, except the label and title.
 */
#pragma once
// A native window at the platform edge, with fixed answers and the events it was handed.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform/backend.h"

namespace tavrel::shell::testing {

class StandInWindow : public platform::NativeWindow {
 public:
  explicit StandInWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  std::string title() const override { return title_; }
  void set_title(const std::string& title) override { title_ = title; }
  // The four constants agree on one frame: 361 - 360 = 1 at the left, 1202 - 1200 - 1 = 1 at the
  // right, 160 - 130 = 30 on top and 850 - 820 - 30 = 0 below. Changing one means adjusting the
  // others.
  platform::Size inner_size() const override { return {1200, 820}; }
  platform::Size outer_size() const override { return {1202, 850}; }
  platform::Position inner_position() const override { return {361, 160}; }
  platform::Position outer_position() const override { return {360, 130}; }
  double scale_factor() const override { return scale; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
  bool is_focused() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return resizable; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  platform::Theme theme() const override { return platform::Theme::Dark; }
  void toggle_maximize() override { maximized = !maximized; }
  std::optional<platform::Monitor> current_monitor() const override { return std::nullopt; }
  platform::WebView& webview() override { return *this; }

  // Origin and size match inner_size(), so the web view fills the window's content area.
  platform::Position position() const override { return {0, 0}; }
  platform::Size size() const override { return {1200, 820}; }
  void deliver_event(const std::string& json_text) override { delivered.push_back(json_text); }
  void destroy() override {
    // Calling an empty std::function throws, so the check lets tests leave on_destroy unset. The
    // object itself stays alive.
    if (on_destroy) on_destroy();
  }

  double scale = 1.5;
  bool maximized = false;
  bool resizable = true;
  std::vector<std::string> delivered;
  std::function<void()> on_destroy;

 private:
  std::string label_;
  std::string title_ = "Tavrel";
};

}  // namespace tavrel::shell::testing
