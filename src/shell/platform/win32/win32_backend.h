#pragma once
// The Win32 backend of the shell core: the thread's message loop, tasks posted through a
// message-only window, quit requests from the session and the console, one running instance per
// application, the task dialog of the missing engine, the Explorer desktop, the monitors, and
// windows made from their WindowSpec whose web view comes from one adapter over the engine's SDK.

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/platform/backend.h"
#include "shell/platform/win32/screen_win32.h"
#include "shell/platform/win32/window_access.h"

namespace tavrel::shell::win32 {

inline constexpr char kNoWebViewAdapterText[] = "no web view adapter in this build";

// A native window of this backend: a Win32 window holding its web view, with the Windows side
// that the native menus use.
class Win32NativeWindow : public platform::NativeWindow, public WindowAccess {};

// The web view hosting: the one piece that needs the engine's SDK. It turns the Win32 window made
// from the spec into a native window whose web view runs the setup's page scripts and transport.
class WebViewAdapter {
 public:
  virtual ~WebViewAdapter() = default;
  virtual Result<std::unique_ptr<Win32NativeWindow>> make_window(HWND window,
                                                                 platform::WindowSetup setup) = 0;
};

class Win32Backend final : public platform::Backend {
 public:
  // Without an adapter the engine counts as missing, whatever the registry says.
  explicit Win32Backend(std::unique_ptr<WebViewAdapter> adapter = nullptr);
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  Result<void> open_display(const description::AppDescription& description) override;
  bool engine_available() override;
  Result<bool> hand_over_to_running_instance(const description::AppDescription& description,
                                             FirstWindow first_window) override;
  void run_loop() override;
  void quit_loop() override;
  void post(std::function<void()> task) override;
  void watch_quit_requests(std::function<void()> on_quit) override;
  void show_missing_engine_dialog() override;
  void dismiss_missing_engine_dialog() override;
  std::unique_ptr<platform::Desktop> make_desktop() override;
  platform::Screen& screen() override { return screen_; }
  platform::Services make_services(ShellContext& shell) override;
  Result<std::unique_ptr<platform::NativeWindow>> create_window(
      platform::WindowSetup setup) override;
  void end_application(std::function<void()> exit_now) override;
  [[noreturn]] void exit_process(int status) override;

  // The hidden top-level window that the session's end messages and a later start's request to
  // come forward reach (message-only windows get neither).
  HWND session_window() const { return session_window_; }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static BOOL WINAPI on_console_event(DWORD event);
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted_tasks();
  void request_quit();
  bool bring_forward();

  std::unique_ptr<WebViewAdapter> adapter_;
  // Read by post() on any thread.
  std::atomic<HWND> message_window_{nullptr};
  HWND session_window_ = nullptr;
  HANDLE instance_mutex_ = nullptr;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool quit_requested_ = false;
  std::function<void()> on_quit_;
  FirstWindow first_window_;
  Win32Screen screen_;
};

}  // namespace tavrel::shell::win32
