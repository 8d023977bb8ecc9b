#pragma once
// A real, hidden top-level window whose procedure hands menu commands and its end to the native
// menus, as the backend's windows do, with the platform::Window answers of the stand-in window.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/platform/win32/menu_toolkit.h"
#include "shell/platform/win32/window_access.h"
#include "shell/stand_in_window.h"

namespace tavrel::shell::win32 {

// A real top-level window whose procedure hands menu commands and its end to the menus, as the
// backend's windows do.
class MenuWindow final : public shell::testing::StandInWindow, public WindowAccess {
 public:
  explicit MenuWindow(std::string label) : StandInWindow(std::move(label)) {
    scale = 1;
    static const bool registered = [] {
      WNDCLASSEXW type{};
      type.cbSize = sizeof type;
      type.lpfnWndProc = &MenuWindow::procedure;
      type.hInstance = GetModuleHandleW(nullptr);
      type.lpszClassName = L"TavrelMenuTestWindow";
      return RegisterClassExW(&type) != 0;
    }();
    EXPECT_TRUE(registered);
    handle_ = CreateWindowExW(0, L"TavrelMenuTestWindow", L"menus", WS_OVERLAPPEDWINDOW, 100, 100,
                              500, 400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Not shown: Wine takes seconds to destroy a window that was on the display, and menus, bars
    // and context menus work the same on a hidden one.
  }
  ~MenuWindow() override { close(); }

  void close() {
    if (handle_) DestroyWindow(handle_);
    handle_ = nullptr;
  }

  HWND native_handle() const override { return handle_; }
  void run_editing_command(PredefinedItem item) override { edits.push_back(item); }
  void set_fullscreen(bool fullscreen) override { fullscreen_requests.push_back(fullscreen); }

  std::vector<PredefinedItem> edits;
  std::vector<bool> fullscreen_requests;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_COMMAND:
        if (handle_menu_command(window, wparam, lparam)) return 0;
        break;
      case WM_DESTROY:
        menu_window_destroyed(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND handle_ = nullptr;
};

}  // namespace tavrel::shell::win32
