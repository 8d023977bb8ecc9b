#include "shell/platform/win32/run.h"

#include <windows.h>

#include <string>

#include "shell/platform/win32/engine_check.h"
#include "shell/platform/win32/missing_engine_dialog.h"
#include "startup/fatal.h"

namespace tavrel::shell::win32 {

namespace {

// Posted to the main thread's own queue before the loop starts: the first message it handles.
constexpr UINT kReadyMessage = WM_APP + 1;

Result<void> create_window(const description::WindowSpec&, bool engine_present) {
  if (!engine_present) {
    show_missing_engine_dialog();
    return make_error(kRuntimeMissingText);
  }
  // Unreachable while no web-view adapter is built (engine_available() is false).
  return make_error("no web view adapter in this build");
}

void create_windows_at_start(const description::AppDescription& description, bool engine_present) {
  for (const description::WindowSpec& spec : description.window_specs) {
    if (!spec.create) continue;
    if (auto created = create_window(spec, engine_present); !created) {
      startup::fatal("Failed to setup app: " + created.message());
    }
  }
}

}  // namespace

Result<void> run(AppBuilder builder, description::AppDescription description) {
  // Per-monitor scaling, so windows are sized in logical pixels at each monitor's scale.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const bool engine_present = engine_available();
  const auto extensions = builder.take_extensions();

  MSG message{};
  // The queue exists once the thread has asked for a message.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  if (!PostThreadMessageW(GetCurrentThreadId(), kReadyMessage, 0, 0)) {
    return make_error("cannot post to the event loop (os error " + std::to_string(GetLastError()) +
                      ")");
  }
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;  // WM_QUIT
    if (got == -1) return make_error("the event loop failed");
    if (message.hwnd == nullptr && message.message == kReadyMessage) {
      create_windows_at_start(description, engine_present);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The loop's end is the application's end: status 0 from inside, as for the last window.
  std::fflush(stdout);
  ExitProcess(0);
}

}  // namespace tavrel::shell::win32
