#pragma once
// What the native menus need of a Windows window beyond platform::Window: its HWND and the few
// actions of predefined menu items that platform::Window has no call for. The backend's window
// class derives from WindowAccess beside platform::Window; native_access finds it.

#include <windows.h>

#include "shell/families/menu_model.h"
#include "shell/platform/window.h"

namespace tavrel::shell::win32 {

class WindowAccess {
 public:
  virtual HWND native_handle() const = 0;
  // Runs Copy, Cut, Paste, SelectAll, Undo or Redo in the window's web view.
  virtual void run_editing_command(PredefinedItem item) = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;

 protected:
  ~WindowAccess() = default;
};

// The window's Windows side; null for a window of another kind.
WindowAccess* native_access(platform::Window& window);
// The window's HWND; null for a window of another kind.
HWND native_handle(platform::Window& window);

}  // namespace tavrel::shell::win32
