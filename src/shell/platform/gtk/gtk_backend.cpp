#include "shell/platform/gtk/gtk_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <utility>

#include "shell/platform/gtk/child_processes.h"
#include "shell/platform/gtk/desktop_factory.h"
#include "shell/platform/gtk/engine_loader.h"
#include "shell/platform/gtk/image_pixbuf.h"
#include "shell/platform/gtk/main_loop.h"
#include "shell/platform/gtk/missing_engine_dialog.h"
#include "shell/platform/gtk/user_dirs.h"

namespace tavrel::shell::gtk {

namespace {

constexpr auto kExitCleanupLimit = std::chrono::seconds(3);
constexpr guint kExitPollMs = 20;

}  // namespace

Result<void> GtkBackend::open_display(const description::AppDescription& description) {
  // The toolkit names the windows' class (WM_CLASS) and the application id on Wayland, which a
  // desktop entry of the same name matches, after the program's name: the application
  // identifier, whatever name the process was started under. Reading the (absent) options makes
  // a class of its own from the name; ours replaces it before the display is opened, so that
  // every window of the process carries it.
  g_set_prgname(description.app_identifier.c_str());
  // No command-line arguments: toolkit options on our command line change nothing.
  const bool parsed = gtk_parse_args(nullptr, nullptr);
  gdk_set_program_class(description.app_identifier.c_str());
  if (!parsed || !gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
  return {};
}

bool GtkBackend::engine_available() {
  engine_ = engine_load_.finish();
  return engine_ != nullptr;
}

void GtkBackend::prepare_first_window(const description::AppDescription& description) {
  if (!engine_ || profile_) return;
  // A profile that cannot be opened now is opened again, and its error reported, by the first
  // window that needs it.
  auto profile = engine_->open_profile(description.app_identifier);
  if (!profile) return;
  profile_ = std::move(*profile);
  profile_->warm_up(description.service_address.hostname());
}

void GtkBackend::run_loop() {
  gtk_main();
}

void GtkBackend::quit_loop() {
  gtk_main_quit();
}

void GtkBackend::post(std::function<void()> task) {
  post_to_main_loop(std::move(task));
}

int GtkBackend::on_quit_signal(void* self) {
  auto& backend = *static_cast<GtkBackend*>(self);
  if (backend.on_quit_) backend.on_quit_();
  return G_SOURCE_CONTINUE;
}

void GtkBackend::watch_quit_requests(std::function<void()> on_quit) {
  on_quit_ = std::move(on_quit);
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, on_quit_signal, this);
}

void GtkBackend::show_missing_engine_dialog() {
  gtk::show_missing_engine_dialog();
}

void GtkBackend::dismiss_missing_engine_dialog() {
  gtk::dismiss_missing_engine_dialog();
}

std::unique_ptr<platform::Desktop> GtkBackend::make_desktop() {
  return gtk::make_desktop();
}

platform::Services GtkBackend::make_services(ShellContext& shell) {
  return platform::Services(engine_->make_menu_toolkit(shell),
                            std::make_shared<const PixbufImageDecoder>(), read_system_folders());
}

Result<bool> GtkBackend::hand_over_to_running_instance(
    const description::AppDescription& description, FirstWindow first_window) {
  auto instance = SingleInstance::claim(description.app_identifier);
  if (!instance) return instance.error();
  if ((*instance)->handed_over()) return true;
  (*instance)->serve([first_window = std::move(first_window)](const std::string& startup_id) {
    const std::optional<platform::NativeWindow*> window = first_window();
    if (!window) return false;
    // Until the windows exist there is nothing to raise, and the window about to appear comes
    // forward anyway. Every window of this backend is an engine window.
    if (*window) {
      GtkWindow* native = static_cast<EngineWindow*>(*window)->gtk_window();
      if (!startup_id.empty()) gtk_window_set_startup_id(native, startup_id.c_str());
      gtk_window_present(native);
    }
    return true;
  });
  instance_ = std::move(*instance);
  return false;
}

Result<std::unique_ptr<platform::NativeWindow>> GtkBackend::create_window(
    platform::WindowSetup setup) {
  if (!profile_) {
    auto profile = engine_->open_profile(setup.description.app_identifier);
    if (!profile) return profile.error();
    profile_ = std::move(*profile);
  }
  auto window = profile_->create_window(std::move(setup));
  if (!window) return window.error();
  return std::unique_ptr<platform::NativeWindow>(std::move(*window));
}

int GtkBackend::exit_when_engine_done(void* self) {
  auto& backend = *static_cast<GtkBackend*>(self);
  if (has_child_processes() && std::chrono::steady_clock::now() < backend.exit_deadline_) {
    return G_SOURCE_CONTINUE;
  }
  backend.exit_now_();
  return G_SOURCE_REMOVE;
}

// The engine writes parts of the profile (local storage) in batches from its own processes, so
// it is given the chance to finish and end them before the process ends, within a bound.
void GtkBackend::end_application(std::function<void()> exit_now) {
  profile_.reset();
  exit_now_ = std::move(exit_now);
  exit_deadline_ = std::chrono::steady_clock::now() + kExitCleanupLimit;
  g_timeout_add(kExitPollMs, exit_when_engine_done, this);
}

void GtkBackend::exit_process(int status) {
  std::exit(status);
}

}  // namespace tavrel::shell::gtk
