// The window `main` made from its WindowSpec in a real Wine window on the test's display.

#include "shell/platform/win32/spec_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>

#include "description/build_description.h"

namespace tavrel::shell::win32 {
namespace {

// Each test gets a window of its own, built from the first window spec of a default description,
// and compares what Win32 reports about it with the spec's logical sizes scaled to the window's
// DPI. A fatal assertion in SetUp skips the test body but TearDown still runs, so window_ stays
// null until creation has succeeded.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the window is created, since a window keeps the DPI awareness it was
    // created under.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const auto built = description::build_description({});
    ASSERT_TRUE(built) << built.message();
    const description::AppDescription& description = *built;
    auto created =
        create_spec_window(description.window_specs.front(), description.default_window_icon);
    ASSERT_TRUE(created) << created.message();
    window_ = *created;
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  SIZE client_size() const {
    RECT rect{};
    GetClientRect(window_, &rect);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    return SIZE{rect.right, rect.bottom};
  }
  int logical(double pixels) const {
    // At a scale of 1.5, 1200 logical pixels give 1800.
    return static_cast<int>(std::lround(pixels * window_scale(window_)));
  }
  HWND window_ = nullptr;
};

TEST_F(MainWindow, TitleContentAreaAndIcons) {
  wchar_t title[64] = {};
  GetWindowTextW(window_, title, 64);
  EXPECT_EQ(std::wstring(title), L"Tavrel");
  const SIZE size = client_size();
  EXPECT_EQ(size.cx, logical(1200));
  EXPECT_EQ(size.cy, logical(820));
  EXPECT_TRUE(IsWindowVisible(window_));

  // The window's own icon and its class's.
  for (auto icon : {reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_BIG, 0)),
                    reinterpret_cast<HICON>(GetClassLongPtrW(window_, GCLP_HICON))}) {
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    // GetIconInfo hands out new bitmaps that the caller must delete; the icon itself is not
    // destroyed here.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(MainWindow, CentredInTheWorkArea) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT rect{};
  GetWindowRect(window_, &rect);
  const RECT& work = monitor.rcWork;
  // The sum of two edges is twice the centre, so no halving is needed. A difference of 1 is the
  // odd spare pixel: 1200 wide in 0 to 1921 sits at 360 to 1560, sums 1920 and 1921.
  EXPECT_LE(std::abs((rect.left + rect.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((rect.top + rect.bottom) - (work.top + work.bottom)), 1);
}

TEST_F(MainWindow, ResizingStopsAtTheMinimumAndHasNoMaximum) {
  MINMAXINFO limits{};
  SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // Grown from an empty client area, the rectangle holds just the frame's thickness, which is
  // taken off because the tracking size covers the whole window.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           0, GetDpiForWindow(window_));
  EXPECT_EQ(limits.ptMinTrackSize.x - (frame.right - frame.left), logical(380));
  EXPECT_EQ(limits.ptMinTrackSize.y - (frame.bottom - frame.top), logical(560));
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
  EXPECT_NE(style & WS_THICKFRAME, 0);
  EXPECT_NE(style & WS_MAXIMIZEBOX, 0);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
}

}  // namespace
}  // namespace tavrel::shell::win32
