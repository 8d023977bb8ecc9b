#include "shell/platform/win32/win32_backend.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "base/system/system.h"
#include "base/system/wide_text.h"
#include "shell/platform/win32/engine_check.h"
#include "shell/platform/win32/missing_engine_dialog.h"
#include "shell/platform/win32/opener_calls.h"
#include "shell/platform/win32/services_win32.h"
#include "shell/platform/win32/spec_window.h"

namespace tavrel::shell::win32 {

namespace {

constexpr wchar_t kMessageWindowClass[] = L"TavrelLoop";
constexpr wchar_t kSessionWindowClass[] = L"TavrelInstance";
// Posted to the message-only window: run the queued tasks.
constexpr UINT kRunTasks = WM_APP + 1;
// Sent by a later start to the first start's session window; the answer is 1 when it comes
// forward (or will, with its window about to appear), 0 while the application is ending.
constexpr UINT kBringForward = WM_APP + 2;
// How long a later start waits for the first one to answer, or to end and leave it the mutex.
constexpr auto kHandOverLimit = std::chrono::seconds(10);
constexpr UINT kAnswerTimeoutMs = 5000;
// How long a console close, log-off or shutdown event leaves the loop to end the process before
// the system does.
constexpr auto kConsoleEndWait = std::chrono::seconds(3);

// The backend that console control events reach: they arrive on a thread of their own.
std::atomic<Win32Backend*> console_backend{nullptr};

Error system_error(const char* what) {
  return make_error(std::string(what) + ": " +
                    system::describe_error(static_cast<system::ErrorCode>(GetLastError())));
}

Result<void> register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &window_class)) return {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  if (RegisterClassExW(&window_class) == 0) return system_error("cannot register a window class");
  return {};
}

}  // namespace

Win32Backend::Win32Backend(std::unique_ptr<WebViewAdapter> adapter)
    : adapter_(std::move(adapter)) {}

Win32Backend::~Win32Backend() {
  Win32Backend* self = this;
  console_backend.compare_exchange_strong(self, nullptr);
  if (HWND window = message_window_) DestroyWindow(window);
  if (session_window_ != nullptr) DestroyWindow(session_window_);
  if (instance_mutex_ != nullptr) {
    ReleaseMutex(instance_mutex_);
    CloseHandle(instance_mutex_);
  }
}

Result<void> Win32Backend::open_display(const description::AppDescription& description) {
  // Per-monitor scaling, so windows are sized in logical pixels at each monitor's scale. A
  // process that has set it already (a test's) keeps its setting.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  for (const description::WindowSpec& spec : description.window_specs) {
    if (auto registered = register_window_class(spec, description.default_window_icon);
        !registered) {
      return registered.error();
    }
  }
  for (const wchar_t* name : {kMessageWindowClass, kSessionWindowClass}) {
    if (auto registered = register_class(name, &window_procedure); !registered) return registered;
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  message_window_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, instance, this);
  if (message_window_ == nullptr) return system_error("cannot create the loop's window");
  // Never shown; it takes the application identifier as its title once this start is the one
  // that runs.
  session_window_ = CreateWindowExW(0, kSessionWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, this);
  if (session_window_ == nullptr) return system_error("cannot create the session's window");
  return {};
}

bool Win32Backend::engine_available() {
  return adapter_ != nullptr && runtime_registered();
}

LRESULT CALLBACK Win32Backend::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(window, message, wparam, lparam);
}

LRESULT Win32Backend::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTasks:
      run_posted_tasks();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends once this returns: the quit request is handled now, on the loop.
      if (wparam != FALSE) request_quit();
      return 0;
    case kBringForward:
      return bring_forward() ? 1 : 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (window == message_window_) message_window_ = nullptr;
      if (window == session_window_) session_window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Backend::run_loop() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return;
    if (got == 0) {
      if (quit_requested_) break;
      // A quit message that the core did not ask for ends the application as a quit request
      // does.
      request_quit();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  quit_requested_ = false;
}

void Win32Backend::quit_loop() {
  quit_requested_ = true;
  PostQuitMessage(0);
}

// Posted messages to a window reach it through any loop that the thread runs, the task dialog's
// modal loop included; messages posted to the thread itself are dropped by such loops.
void Win32Backend::post(std::function<void()> task) {
  {
    const std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  // A message that cannot be posted (a full queue) leaves its task to the next one. Without the
  // window (none yet, or gone) nothing is posted: a null window would post to the calling thread.
  if (HWND window = message_window_) PostMessageW(window, kRunTasks, 0, 0);
}

// Each task is taken out under the lock and run without it: a task that runs a modal loop lets
// the tasks queued behind it run inside that loop, in order.
void Win32Backend::run_posted_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard lock(tasks_mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void Win32Backend::request_quit() {
  if (on_quit_) on_quit_();
}

BOOL WINAPI Win32Backend::on_console_event(DWORD event) {
  Win32Backend* backend = console_backend;
  if (backend == nullptr) return FALSE;
  backend->post([backend] { backend->request_quit(); });
  // After these the system ends the process as soon as the handler returns.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    std::this_thread::sleep_for(kConsoleEndWait);
  }
  return TRUE;
}

void Win32Backend::watch_quit_requests(std::function<void()> on_quit) {
  on_quit_ = std::move(on_quit);
  // The console's events reach only a process that has a console: the program of the graphical
  // subsystem has one only when it was given one.
  console_backend = this;
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

void Win32Backend::show_missing_engine_dialog() {
  win32::show_missing_engine_dialog();
}

void Win32Backend::dismiss_missing_engine_dialog() {
  win32::dismiss_missing_engine_dialog();
}

std::unique_ptr<platform::Desktop> Win32Backend::make_desktop() {
  return win32::make_desktop();
}

platform::Services Win32Backend::make_services(ShellContext& shell) {
  return win32::make_services(shell);
}

bool Win32Backend::bring_forward() {
  if (!first_window_) return false;
  const std::optional<platform::NativeWindow*> window = first_window_();
  if (!window) return false;
  // Until the windows exist there is nothing to raise; the window about to appear comes forward
  // anyway.
  if (*window != nullptr) {
    HWND native = static_cast<Win32NativeWindow*>(*window)->native_handle();
    if (IsIconic(native)) ShowWindow(native, SW_RESTORE);
    SetForegroundWindow(native);
  }
  return true;
}

// The mutex belongs to the thread that acquired it, the main thread, until the process ends; a
// start that finds it held asks the holder's session window to come forward.
Result<bool> Win32Backend::hand_over_to_running_instance(
    const description::AppDescription& description, FirstWindow first_window) {
  const std::wstring identifier = system::widen(description.app_identifier);
  instance_mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + identifier).c_str());
  if (instance_mutex_ == nullptr) return system_error("cannot create the instance mutex");
  const auto deadline = std::chrono::steady_clock::now() + kHandOverLimit;
  for (;;) {
    const DWORD waited = WaitForSingleObject(instance_mutex_, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) break;
    if (waited == WAIT_FAILED) return system_error("cannot wait for the instance mutex");
    if (HWND running = FindWindowW(kSessionWindowClass, identifier.c_str())) {
      DWORD process = 0;
      GetWindowThreadProcessId(running, &process);
      // The foreground belongs to the start the user just made; it hands it on.
      AllowSetForegroundWindow(process);
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(running, kBringForward, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                              &answer) != 0 &&
          answer == 1) {
        return true;
      }
    }
    // The running start is still opening its session window, or it is ending.
    if (std::chrono::steady_clock::now() > deadline) {
      CloseHandle(instance_mutex_);
      instance_mutex_ = nullptr;
      return make_error("another start of the application runs and does not answer");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  first_window_ = std::move(first_window);
  SetWindowTextW(session_window_, identifier.c_str());
  return false;
}

Result<std::unique_ptr<platform::NativeWindow>> Win32Backend::create_window(
    platform::WindowSetup setup) {
  if (!adapter_) return make_error(kNoWebViewAdapterText);
  auto window = create_spec_window(setup.spec, setup.description.default_window_icon);
  if (!window) return window.error();
  auto made = adapter_->make_window(*window, std::move(setup));
  if (!made) {
    DestroyWindow(*window);
    return made.error();
  }
  return std::unique_ptr<platform::NativeWindow>(std::move(*made));
}

// No engine process of ours outlives the windows: the process can end on the loop's next turn.
void Win32Backend::end_application(std::function<void()> exit_now) {
  post(std::move(exit_now));
}

void Win32Backend::exit_process(int status) {
  system::flush_standard_output();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace tavrel::shell::win32
