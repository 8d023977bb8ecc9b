// The Win32 backend in a real Wine session on the test's display: tasks posted from other
// threads, also while the task dialog's modal loop runs; the session's quit requests (Wine's
// console refuses GenerateConsoleCtrlEvent, so the console's are not exercised here); one running
// instance per application; the monitors; and the real shell core on this backend without the
// engine, up to the start-up's exit status.

#include "shell/platform/win32/win32_backend.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "description/build_description.h"
#include "shell/core.h"
#include "shell/platform/win32/engine_check.h"
#include "startup/startup.h"

namespace tavrel::shell::win32 {
namespace {

using namespace std::chrono_literals;

description::AppDescription test_description() {
  auto built = description::build_description({});
  EXPECT_TRUE(built) << built.message();
  return std::move(built).value();
}

// The visible task dialog titled "Error" of this process, waited for up to 30 s.
HWND wait_for_dialog() {
  for (int i = 0; i < 600; ++i) {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t title[16] = {};
          GetWindowTextW(window, title, 16);
          if (process != GetCurrentProcessId() || std::wstring(title) != L"Error" ||
              !IsWindowVisible(window)) {
            return TRUE;
          }
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) return found;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = backend_.open_display(test_description());
    ASSERT_TRUE(opened) << opened.message();
  }
  // Runs the loop with a watchdog: a loop that is not ended within 30 s is ended, and fails.
  void run_loop() {
    std::atomic<bool> done{false};
    std::atomic<bool> timed_out{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 600 && !done; ++i)
        std::this_thread::sleep_for(50ms);
      if (!done) {
        timed_out = true;
        backend_.post([this] { backend_.quit_loop(); });
      }
    });
    backend_.run_loop();
    done = true;
    watchdog.join();
    EXPECT_FALSE(timed_out) << "the loop was not ended";
  }
  Win32Backend backend_;
};

TEST_F(Backend, TasksPostedFromOtherThreadsRunOnTheLoopInOrder) {
  constexpr int kThreads = 4;
  constexpr int kTasks = 250;
  const DWORD loop_thread = GetCurrentThreadId();
  std::vector<std::vector<int>> seen(kThreads);
  int ran = 0;
  int off_loop = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        backend_.post([&, t, i] {
          if (GetCurrentThreadId() != loop_thread) ++off_loop;
          seen[t].push_back(i);
          if (++ran == kThreads * kTasks) backend_.quit_loop();
        });
      }
    });
  }
  run_loop();
  for (std::thread& poster : posters)
    poster.join();
  EXPECT_EQ(ran, kThreads * kTasks);
  EXPECT_EQ(off_loop, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks)) << t;
    for (int i = 0; i < kTasks; ++i)
      ASSERT_EQ(seen[t][i], i) << t;
  }
}

// The task dialog runs a modal loop of its own: posted tasks must still run inside it, which
// messages posted to the thread would not.
TEST_F(Backend, PostedTasksRunWhileTheMissingEngineDialogIsShown) {
  bool ran_while_shown = false;
  bool dialog_returned = false;
  backend_.post([&] {
    backend_.show_missing_engine_dialog();
    dialog_returned = true;
    backend_.quit_loop();
  });
  std::thread other([&] {
    if (wait_for_dialog() == nullptr) return;
    backend_.post([&] {
      ran_while_shown = !dialog_returned && wait_for_dialog() != nullptr;
      backend_.dismiss_missing_engine_dialog();
    });
  });
  run_loop();
  other.join();
  EXPECT_TRUE(ran_while_shown);
  EXPECT_TRUE(dialog_returned);
}

TEST_F(Backend, TheSessionsEndAndAForeignQuitMessageAreQuitRequests) {
  std::vector<std::string> requests;
  const DWORD loop_thread = GetCurrentThreadId();
  backend_.watch_quit_requests([&] {
    requests.push_back(GetCurrentThreadId() == loop_thread ? "on the loop" : "elsewhere");
    if (requests.size() == 2) backend_.quit_loop();
  });
  LRESULT may_end = 0;
  std::thread session([&] {
    // As the system asks every top-level window when the session ends.
    may_end = SendMessageW(backend_.session_window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(backend_.session_window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // A quit message that the core did not ask for.
    PostThreadMessageW(loop_thread, WM_QUIT, 0, 0);
  });
  run_loop();
  session.join();
  EXPECT_EQ(may_end, TRUE);
  EXPECT_EQ(requests, (std::vector<std::string>{"on the loop", "on the loop"}));
}

TEST_F(Backend, TheMonitorsOfTheDisplayInLogicalPixels) {
  platform::Screen& screen = backend_.screen();
  const std::vector<platform::Monitor> monitors = screen.monitors();
  ASSERT_EQ(monitors.size(), 1u);
  const platform::Monitor& only = monitors.front();
  // The test display is one Xvfb screen of 1600 x 1200 at 96 dots per inch.
  EXPECT_EQ(only.scale_factor, 1.0);
  EXPECT_EQ(only.position.x, 0);
  EXPECT_EQ(only.position.y, 0);
  EXPECT_EQ(only.size.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(only.size.height, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_LE(only.work_area_size.height, only.size.height);
  EXPECT_FALSE(only.name.empty());
  const auto primary = screen.primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->name, only.name);

  ASSERT_TRUE(screen.monitor_from_point({10, 10}));
  EXPECT_EQ(screen.monitor_from_point({10, 10})->name, only.name);
  EXPECT_FALSE(screen.monitor_from_point({-5, 10}));
  EXPECT_FALSE(screen.monitor_from_point({10, only.size.height}));

  ASSERT_TRUE(SetCursorPos(123, 234));
  const auto cursor = screen.cursor_position();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, 123);
  EXPECT_EQ(cursor->y, 234);
}

TEST_F(Backend, WithoutTheWebViewAdapterTheEngineIsMissingEvenWhenRegistered) {
  constexpr wchar_t kClientKey[] =
      L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const std::wstring version = L"120.0.2210.91";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kClientKey, L"pv", REG_SZ, version.c_str(),
                            static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_TRUE(runtime_registered());
  EXPECT_FALSE(backend_.engine_available());
  RegDeleteTreeW(HKEY_CURRENT_USER, kClientKey);
}

// A later start, on a thread of its own with a backend of its own, finds the first running and
// asks it to come forward; the first is asked while its loop runs.
TEST(Win32SingleInstance, ALaterStartHandsOverToTheRunningOne) {
  const description::AppDescription description = test_description();
  Win32Backend first;
  ASSERT_TRUE(first.open_display(description));
  int asked = 0;
  auto claimed = first.hand_over_to_running_instance(
      description, [&]() -> std::optional<platform::NativeWindow*> {
        ++asked;
        return nullptr;
      });
  ASSERT_TRUE(claimed) << claimed.message();
  EXPECT_FALSE(*claimed);

  Result<bool> later = make_error("not asked");
  std::thread second([&] {
    Win32Backend backend;
    if (!backend.open_display(description)) return;
    later = backend.hand_over_to_running_instance(description, [] { return nullptr; });
    first.post([&] { first.quit_loop(); });
  });
  first.run_loop();
  second.join();
  ASSERT_TRUE(later) << later.message();
  EXPECT_TRUE(*later);
  EXPECT_EQ(asked, 1);
}

// The whole start-up with the real core on this backend; `user` acts on the dialog from another
// thread.
startup::testing::ChildResult start_without_engine(
    const std::function<void(Win32Backend&, HWND dialog)>& user) {
  return startup::testing::run_in_child([&user] {
    Win32Backend backend;
    std::thread acting([&] {
      if (HWND dialog = wait_for_dialog()) user(backend, dialog);
    });
    startup::StartupHooks hooks;
    hooks.run_shell = [&backend](AppBuilder builder, description::AppDescription description) {
      return run_on_backend(backend, std::move(builder), std::move(description));
    };
    const int status = startup::run_startup(hooks);
    acting.join();
    return status;
  });
}

constexpr char kMissingEngineReport[] =
    "thread 'main' failed: Failed to setup app: runtime error: Could not find the webview "
    "runtime, make sure it is installed\n";

TEST(Win32CoreWithoutEngine, OkEndsTheDialogAndTheStartFailsWith101) {
  const auto result = start_without_engine([](Win32Backend&, HWND dialog) {
    HWND ok = FindWindowExW(dialog, nullptr, L"Button", L"OK");
    PostMessageW(ok != nullptr ? ok : dialog, BM_CLICK, 0, 0);
  });
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.standard_error, kMissingEngineReport);
}

TEST(Win32CoreWithoutEngine, TheSessionsEndDismissesTheDialogAndTheStartFailsWith101) {
  const auto result = start_without_engine([](Win32Backend& backend, HWND) {
    SendMessageW(backend.session_window(), WM_QUERYENDSESSION, 0, 0);
    SendMessageW(backend.session_window(), WM_ENDSESSION, TRUE, 0);
  });
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.standard_error, kMissingEngineReport);
}

}  // namespace
}  // namespace tavrel::shell::win32
