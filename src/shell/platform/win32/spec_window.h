#pragma once
// A top-level Win32 window made from a WindowSpec: title, content size and minimum in logical
// pixels at its monitor's scale, centred, the default window icon. The web view is added by the
// web-view adapter; this is the window that holds it.

#include <windows.h>

#include "base/result.h"
#include "description/app_description.h"
#include "description/window_spec.h"

namespace tavrel::shell::win32 {

// The dots per inch of scale 1: logical pixels are physical ones at this density.
inline constexpr double kLogicalDpi = 96.0;

// The window class of `spec` (its classname, or the program's own), with `icon` as the class's
// icon; registering it again changes nothing.
Result<void> register_window_class(const description::WindowSpec& spec,
                                   const description::IconImage& icon);

// Creates and, when the spec says so, shows the window on the calling thread, with its class
// registered first if need be.
Result<HWND> create_spec_window(const description::WindowSpec& spec,
                                const description::IconImage& icon);

// The window's scale: its monitor's dots per inch over 96.
double window_scale(HWND window);

}  // namespace tavrel::shell::win32
