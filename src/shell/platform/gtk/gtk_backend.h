#pragma once
// The GTK backend of the shell core: the GLib main loop, GTK windows holding the engine module's
// web views, the engine check through the module loader, the GTK missing-engine dialog, the GIO
// desktop and the GTK services of the families.

#include <chrono>
#include <functional>
#include <memory>

#include "shell/platform/backend.h"
#include "shell/platform/gtk/engine.h"
#include "shell/platform/gtk/engine_loader.h"
#include "shell/platform/gtk/screen.h"
#include "shell/platform/gtk/single_instance.h"

namespace tavrel::shell::gtk {

class GtkBackend final : public platform::Backend {
 public:
  GtkBackend() = default;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  Result<void> open_display(const description::AppDescription& description) override;
  bool engine_available() override;
  Result<bool> hand_over_to_running_instance(const description::AppDescription& description,
                                             FirstWindow first_window) override;
  void prepare_first_window(const description::AppDescription& description) override;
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

 private:
  static int on_quit_signal(void* self);
  static int exit_when_engine_done(void* self);

  EngineLoad engine_load_;    // started with the backend, finished by engine_available()
  Engine* engine_ = nullptr;  // null when the engine is missing
  std::unique_ptr<EngineProfile> profile_;
  std::unique_ptr<SingleInstance> instance_;
  GdkScreenInfo screen_;
  std::function<void()> on_quit_;
  std::function<void()> exit_now_;
  std::chrono::steady_clock::time_point exit_deadline_;
};

}  // namespace tavrel::shell::gtk
