/*
 * Turns a window spec into a live Win32 window and supplies the procedure that runs it. Creation
 * registers the class if needed, converts the logical content size to a physical outer size at the
 * primary monitor's density, creates the window hidden, attaches its icon and state, and only then
 * shows it. The state hangs on the window's user data, where the procedure reads it for the
 * minimum size and frees it at destruction.
 */
#include "shell/platform/win32/spec_window.h"

#include <shellscalingapi.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/system/wide_text.h"

namespace tavrel::shell::win32 {

namespace {

constexpr wchar_t kDefaultClassName[] = L"TavrelWindow";
// What the window procedure needs; owned by the window, freed when it is destroyed.
struct WindowState {
  // Logical content sizes; zero means that the spec set no minimum.
  double min_width = 0;
  double min_height = 0;
  HICON icon = nullptr;
};

// Rounds to the nearest pixel, halves away from zero: 101 at 144 dots per inch is 151.5 and gives
// 152.
int scaled(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / kLogicalDpi));
}

// WS_VISIBLE is left out, so the window stays hidden until create_spec_window shows it.
DWORD style_of(const description::WindowSpec& spec) {
  DWORD style = spec.decorations ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP;
  if (spec.resizable) style |= WS_THICKFRAME;
  if (spec.maximizable) style |= WS_MAXIMIZEBOX;
  if (spec.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

// The outer size for a content area of `width` × `height` logical pixels.
SIZE outer_size(double width, double height, DWORD style, DWORD ex_style, UINT dpi) {
  // The rectangle starts as the content and grows outwards by the frame; left and top can turn
  // negative, so the size must be taken as a difference.
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null for messages sent during creation, before the state is attached, and again after
  // WM_NCDESTROY; each use must check it.
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_GETMINMAXINFO:
      if (state != nullptr && (state->min_width > 0 || state->min_height > 0)) {
        // The system limits the outer size while the spec limits the content, so the frame is
        // added. Computing it on each request with the current styles and density keeps it right
        // after a move to another monitor.
        const SIZE minimum = outer_size(state->min_width, state->min_height,
                                        static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                                        static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                                        GetDpiForWindow(window));
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // The last message a window receives, so nothing needs the state afterwards. Clearing the
    // pointer keeps the procedure from finding freed memory.
    case WM_NCDESTROY:
      if (state != nullptr) {
        if (state->icon != nullptr) DestroyIcon(state->icon);
        delete state;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// RGBA rows top to bottom into an icon: a 32-bit top-down colour bitmap (BGRA) and a mask.
HICON icon_from_rgba(const description::IconImage& image) {
  // No image means no icon; callers take null as that and carry on.
  if (image.width == 0 || image.height == 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  // A negative height makes the rows run top to bottom, matching the source, so no flip is needed.
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<unsigned char*>(bits);
  // Swaps red and blue: bytes 10 20 30 255 are stored as 30 20 10 255. The bound leaves out an
  // incomplete last pixel.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  HBITMAP mask =
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

std::wstring class_name_of(const description::WindowSpec& spec) {
  return spec.window_classname ? system::widen(*spec.window_classname) : kDefaultClassName;
}

}  // namespace

Result<void> register_window_class(const description::WindowSpec& spec,
                                   const description::IconImage& icon) {
  const std::wstring name = class_name_of(spec);
  WNDCLASSEXW window_class{};
  // Returning before the icon is built means that a repeated call allocates nothing, and the first
  // registration's icon stays.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &window_class)) return {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // Windows expects a system colour index plus one here, to tell it from a real brush handle.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = name.c_str();
  // The class keeps its icon for the life of the process.
  window_class.hIcon = icon_from_rgba(icon);
  window_class.hIconSm = window_class.hIcon;
  if (RegisterClassExW(&window_class) == 0) {
    // Without a registered class nothing owns the icon, so it is destroyed here.
    if (window_class.hIcon != nullptr) DestroyIcon(window_class.hIcon);
    return make_error("cannot register the window class (os error " +
                      std::to_string(GetLastError()) + ")");
  }
  return {};
}

double window_scale(HWND window) {
  return GetDpiForWindow(window) / kLogicalDpi;
}

Result<HWND> create_spec_window(const description::WindowSpec& spec,
                                const description::IconImage& icon) {
  const std::wstring class_name = class_name_of(spec);
  if (auto registered = register_window_class(spec, icon); !registered) return registered.error();

  // The monitor that the window opens on, and its scale.
  const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  // Scale 1 is the starting value; if the query fails, the system's density replaces it.
  UINT dpi_x = static_cast<UINT>(kLogicalDpi);
  UINT dpi_y = dpi_x;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
    dpi_x = GetDpiForSystem();
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof monitor_info;
  GetMonitorInfoW(monitor, &monitor_info);

  const DWORD style = style_of(spec);
  const DWORD ex_style = spec.always_on_top ? WS_EX_TOPMOST : 0;
  const SIZE size = outer_size(spec.width, spec.height, style, ex_style, dpi_x);
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  const RECT& work = monitor_info.rcWork;
  // Centring wins over a given position and uses the outer size: an 800-pixel-wide window in a
  // work area from 0 to 1920 starts at 560. Otherwise both coordinates are needed, counted from
  // the work area's corner; with just one, the system places the window.
  if (spec.center) {
    x = work.left + (work.right - work.left - size.cx) / 2;
    y = work.top + (work.bottom - work.top - size.cy) / 2;
  } else if (spec.x && spec.y) {
    x = work.left + scaled(*spec.x, dpi_x);
    y = work.top + scaled(*spec.y, dpi_x);
  }

  auto state = std::make_unique<WindowState>();
  state->min_width = spec.min_width.value_or(0);
  state->min_height = spec.min_height.value_or(0);
  // A separate icon from the class's: this one belongs to the window and goes with it.
  state->icon = icon_from_rgba(icon);
  HWND window =
      CreateWindowExW(ex_style, class_name.c_str(), system::widen(spec.title).c_str(), style, x, y,
                      size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    // The window procedure never received the state, so the icon must be destroyed here; the
    // unique_ptr frees the rest.
    if (state->icon != nullptr) DestroyIcon(state->icon);
    return make_error("cannot create the window (os error " + std::to_string(GetLastError()) + ")");
  }
  if (state->icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state->icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state->icon));
  }
  // Ownership passes to the window here, and WM_NCDESTROY deletes the state. From now on the
  // minimum size applies.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
  // Showing comes last, so the icon and the minimum are already in place. A hidden window ignores
  // the maximized and focus settings.
  if (spec.visible) {
    ShowWindow(window, spec.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (spec.focus) SetForegroundWindow(window);
  }
  return window;
}

}  // namespace tavrel::shell::win32
