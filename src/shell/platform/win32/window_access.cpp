#include "shell/platform/win32/window_access.h"

namespace tavrel::shell::win32 {

WindowAccess* native_access(platform::Window& window) {
  return dynamic_cast<WindowAccess*>(&window);
}

HWND native_handle(platform::Window& window) {
  WindowAccess* access = native_access(window);
  return access ? access->native_handle() : nullptr;
}

}  // namespace tavrel::shell::win32
