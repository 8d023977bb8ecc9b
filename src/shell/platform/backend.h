#pragma once
// The seam between the portable shell core (shell/core.h) and one platform: its event loop, its
// windows with their web views, the engine check, the missing-engine dialog, the desktop and the
// services of the families. The core owns the wiring (context, workers, families, extensions,
// bridge, dispatcher, the window registry, when the application ends); a backend implements only
// what is asked here. Everything but post() is called on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "description/app_description.h"
#include "shell/page_injection.h"
#include "shell/platform/desktop.h"
#include "shell/platform/services.h"
#include "shell/platform/window.h"

namespace tavrel::shell {
class RequestDispatcher;
class ShellContext;
}  // namespace tavrel::shell

namespace tavrel::shell::platform {

// One native window holding its one web view.
class NativeWindow : public Window, public WebView {
 public:
  // Destroys the native window now; its on_destroyed call follows.
  virtual void destroy() = 0;
};

// What a backend needs to make the window of `spec`: its web view injects `page_scripts` at the
// start of every document, and its page transport hands each request to `dispatcher`.
struct WindowSetup {
  const description::WindowSpec& spec;
  const description::AppDescription& description;
  std::vector<InjectedScript> page_scripts;
  RequestDispatcher& dispatcher;
  ShellContext& shell;
  // Called once the native window has been destroyed; the core releases the object later, on the
  // loop.
  std::function<void(NativeWindow*)> on_destroyed;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the display; the application identifier names the program's windows there.
  virtual Result<void> open_display(const description::AppDescription& description) = 0;
  // Whether the web engine can serve the shell. Asked once, after the core's own threads exist.
  virtual bool engine_available() = 0;
  // The window a later start of the application brings forward: null while none exists yet,
  // nullopt while the application is ending (nothing to bring forward).
  using FirstWindow = std::function<std::optional<NativeWindow*>()>;
  // One running instance per application, so that two engines never write one profile. When
  // another start already runs, it is asked to bring its window forward and this start is to end
  // with success (true). Otherwise this start serves such requests from now on (false). Asked
  // once, after the core's own threads exist and before any window or profile is opened.
  virtual Result<bool> hand_over_to_running_instance(const description::AppDescription& description,
                                                     FirstWindow first_window) = 0;

  // This start is the running instance and its loop is about to run: the backend may start now
  // what its first window will need (the engine's helper processes, say), as long as nothing is
  // shown and no page is loaded. Asked once, after hand_over_to_running_instance() and before the
  // loop's first task, and only with the engine available.
  virtual void prepare_first_window(const description::AppDescription&) {}
  // Runs the event loop on the calling thread until quit_loop().
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  // Queues `task` to run once on the loop; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // `on_quit` runs on the loop whenever the system asks the program to end (the session ending,
  // an interrupt).
  virtual void watch_quit_requests(std::function<void()> on_quit) = 0;

  // The dialog shown when the engine is missing: blocks until the user dismisses it.
  virtual void show_missing_engine_dialog() = 0;
  // Ends that dialog as if dismissed, when it is shown.
  virtual void dismiss_missing_engine_dialog() = 0;

  virtual std::unique_ptr<Desktop> make_desktop() = 0;
  // Lives as long as the backend.
  virtual Screen& screen() = 0;
  // Only with the engine available.
  virtual Services make_services(ShellContext& shell) = 0;
  virtual Result<std::unique_ptr<NativeWindow>> create_window(WindowSetup setup) = 0;

  // The last window is gone: the backend lets the engine finish what it still writes (within a
  // bound), then calls `exit_now` on the loop.
  virtual void end_application(std::function<void()> exit_now) = 0;
  // Ends the process with `status`. A backend that returns (a test's) has the loop end instead.
  virtual void exit_process(int status) = 0;
};

}  // namespace tavrel::shell::platform
