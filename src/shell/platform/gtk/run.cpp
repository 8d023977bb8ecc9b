// Running the shell on GTK: event loop, engine check, families, extensions and windows. The web
// engine itself is reached only through the engine module (engine.h), which is opened at run
// time, so that a missing engine library is met by the engine check.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "policy/classify_origin.h"
#include "policy/recognised_origin.h"
#include "shell/bridge.h"
#include "shell/families/builtin_families.h"
#include "shell/page_injection.h"
#include "shell/platform/gtk/child_processes.h"
#include "shell/platform/gtk/desktop_factory.h"
#include "shell/platform/gtk/engine.h"
#include "shell/platform/gtk/engine_loader.h"
#include "shell/platform/gtk/image_pixbuf.h"
#include "shell/platform/gtk/main_loop.h"
#include "shell/platform/gtk/missing_engine_dialog.h"
#include "shell/platform/gtk/screen.h"
#include "shell/platform/gtk/single_instance.h"
#include "shell/platform/gtk/user_dirs.h"
#include "shell/request_dispatch.h"
#include "shell/shell.h"
#include "shell/shell_context.h"
#include "shell/worker_pool.h"
#include "startup/fatal.h"

namespace tavrel::shell {

namespace {

constexpr std::size_t kWorkerThreads = 4;
constexpr auto kExitCleanupLimit = std::chrono::seconds(3);
constexpr guint kExitPollMs = 20;
constexpr const char* kMissingEngineError =
    "runtime error: Could not find the webview runtime, make sure it is installed";
constexpr const char* kSetupFailedText = "Failed to setup app: ";

// Everything the running shell owns. It lives in run()'s frame; the process ends from inside the
// loop, so the frame is never left once the loop runs, except after a fatal error.
struct Shell {
  Shell(description::AppDescription desc, AppBuilder app_builder)
      : description(std::move(desc)), builder(std::move(app_builder)) {}
  // Queued worker tasks call into the families that the bridge owns: they finish first.
  ~Shell() { workers.reset(); }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  description::AppDescription description;
  AppBuilder builder;
  std::vector<std::unique_ptr<Extension>> extensions;
  gtk::Engine* engine = nullptr;  // null when the engine is missing
  std::unique_ptr<ShellContext> context;
  gtk::GdkScreenInfo screen;
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<RequestDispatcher> dispatcher;
  std::unique_ptr<gtk::EngineProfile> profile;
  std::vector<std::unique_ptr<gtk::EngineWindow>> windows;
  std::optional<std::string> fatal;  // set inside the loop; the loop then stops
  std::chrono::steady_clock::time_point exit_deadline;
  bool quitting = false;
  bool ending = false;
};

// The internal schemes the host serves itself: none, since it serves no pages of its own.
std::vector<std::string> internal_schemes() {
  return {};
}

// The last moment of a normal end: the process ends from inside the loop.
[[noreturn]] void exit_now(Shell& shell) {
  // Worker tasks still queued may finish; their replies have nowhere to go.
  shell.workers.reset();
  std::fflush(stdout);
  std::exit(0);
}

gboolean exit_when_engine_done(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (gtk::has_child_processes() && std::chrono::steady_clock::now() < shell.exit_deadline) {
    return G_SOURCE_CONTINUE;
  }
  exit_now(shell);
}

// The exit clean-up after the last window: the engine writes parts of the profile (local storage)
// in batches from its own processes, so it is given the chance to finish and end them before the
// process ends, within a bound.
void end_normally(Shell& shell) {
  if (shell.ending) return;
  shell.ending = true;
  shell.profile.reset();
  shell.exit_deadline = std::chrono::steady_clock::now() + kExitCleanupLimit;
  g_timeout_add(kExitPollMs, exit_when_engine_done, &shell);
}

// A request to quit from outside (the session ending, an interrupt) ends the application as
// closing its last window does, with status 0. A start without the engine has failed already:
// the request only ends the missing-engine dialog, and the start-up fails as it would after OK.
gboolean on_quit_signal(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (shell.quitting) return G_SOURCE_CONTINUE;
  shell.quitting = true;
  if (!shell.engine) {
    gtk::dismiss_missing_engine_dialog();
    return G_SOURCE_CONTINUE;
  }
  if (shell.windows.empty()) {
    end_normally(shell);
    return G_SOURCE_CONTINUE;
  }
  std::vector<GtkWidget*> natives;
  for (const auto& window : shell.windows)
    natives.push_back(GTK_WIDGET(window->gtk_window()));
  for (GtkWidget* native : natives)
    gtk_widget_destroy(native);
  return G_SOURCE_CONTINUE;
}

void window_destroyed(Shell& shell, gtk::EngineWindow* window) {
  shell.context->remove_window(window);
  // Released after the destroy signal has finished with the object.
  for (auto& owned : shell.windows) {
    if (owned.get() == window) {
      gtk::post_to_main_loop(
          [held = std::make_shared<std::unique_ptr<gtk::EngineWindow>>(std::move(owned))] {});
    }
  }
  std::erase(shell.windows, nullptr);
  if (shell.context->windows().empty()) end_normally(shell);
}

// A later start on this profile asks for the window: the first one comes forward. Until the
// windows exist there is nothing to raise, and the window about to appear comes forward anyway.
bool raise_window(Shell& shell, const std::string& startup_id) {
  if (shell.ending || shell.quitting) return false;
  if (shell.windows.empty()) return true;
  GtkWindow* window = shell.windows.front()->gtk_window();
  if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
  gtk_window_present(window);
  return true;
}

Result<void> create_window(Shell& shell, const description::WindowSpec& spec) {
  if (!shell.profile) {
    auto profile = shell.engine->open_profile(shell.description.app_identifier);
    if (!profile) return profile.error();
    shell.profile = std::move(*profile);
  }
  std::vector<PageScript> extension_scripts;
  for (const auto& extension : shell.extensions) {
    for (const PageScript& script : extension->page_scripts())
      extension_scripts.push_back(script);
  }
  gtk::WindowSetup setup{spec,
                         shell.description,
                         page_scripts_for_view(shell.description.page_scripts, extension_scripts),
                         *shell.dispatcher,
                         *shell.context,
                         [&shell](gtk::EngineWindow* window) { window_destroyed(shell, window); }};
  auto window = shell.profile->create_window(std::move(setup));
  if (!window) return window.error();
  shell.context->add_window(window->get());
  shell.windows.push_back(std::move(*window));
  return {};
}

// Runs `body` and turns what it throws into an error, so that nothing unwinds through the
// toolkit's frames and every failure reaches its one report. A fatal error has been reported
// already and goes on; running out of memory ends the process at once.
template <typename T, typename Body>
Result<T> catching(Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const startup::FatalError&) {
    throw;
  } catch (const std::bad_alloc&) {
    std::abort();
  } catch (const std::exception& error) {
    return make_error(error.what());
  } catch (...) {
    return make_error("unknown exception");
  }
}

void fail_in_loop(Shell& shell, std::string message) {
  shell.fatal = std::move(message);
  gtk_main_quit();
}

Result<void> create_windows(Shell& shell) {
  for (const description::WindowSpec& spec : shell.description.window_specs) {
    if (!spec.create) continue;
    if (auto created = create_window(shell, spec); !created) return created;
  }
  return {};
}

// The loop's first ready notification: the windows of the description, in order.
gboolean on_ready(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (!shell.engine) {
    if (!shell.quitting) gtk::show_missing_engine_dialog();
    fail_in_loop(shell, std::string(kSetupFailedText) + kMissingEngineError);
    return G_SOURCE_REMOVE;
  }
  // Asked to quit before the windows exist: the application is already ending.
  if (shell.quitting) return G_SOURCE_REMOVE;
  auto created = catching<void>([&shell] { return create_windows(shell); });
  if (!created) fail_in_loop(shell, kSetupFailedText + created.message());
  return G_SOURCE_REMOVE;
}

std::map<std::string, Family, std::less<>> install_families(Shell& shell) {
  std::map<std::string, Family, std::less<>> families = builtin_families(*shell.context);
  for (const auto& extension : shell.extensions) {
    Family family = extension->make_family();
    families.insert_or_assign(family.name(), std::move(family));
  }
  return families;
}

// Stage one of running: the shell on the calling thread, up to the point where its loop can run.
// Whatever fails here comes back as an error, the system's failures to start a thread included.
Result<std::unique_ptr<Shell>> build_shell(AppBuilder builder, description::AppDescription desc) {
  // The toolkit names the windows' class (WM_CLASS) and the application id on Wayland, which a
  // desktop entry of the same name matches, after the program's name: the application
  // identifier, whatever name the process was started under. Reading the (absent) options makes
  // a class of its own from the name; ours replaces it before the display is opened, so that
  // every window of the process carries it.
  g_set_prgname(desc.app_identifier.c_str());
  // No command-line arguments: toolkit options on our command line change nothing.
  const bool parsed = gtk_parse_args(nullptr, nullptr);
  gdk_set_program_class(desc.app_identifier.c_str());
  if (!parsed || !gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");

  auto shell = std::make_unique<Shell>(std::move(desc), std::move(builder));
  shell->extensions = shell->builder.take_extensions();
  // The shell's own threads come first: when the system cannot start them, the start fails
  // before the engine's library is even loaded.
  shell->workers = std::make_unique<WorkerPool>(kWorkerThreads);
  shell->engine = gtk::load_engine();
  shell->context = std::make_unique<ShellContext>(
      shell->description, gtk::make_desktop(),
      [](std::function<void()> task) { gtk::post_to_main_loop(std::move(task)); },
      TAVREL_SHELL_VERSION);
  shell->context->set_screen(&shell->screen);
  gtk::install_user_dirs(*shell->context);
  gtk::install_image_decoder(*shell->context);
  if (shell->engine) shell->engine->install_services(*shell->context);

  auto families = install_families(*shell);
  for (const auto& extension : shell->extensions)
    extension->setup(*shell->context);
  shell->bridge = std::make_unique<Bridge>(shell->builder.bridge_key(), shell->description.policy,
                                           shell->description.service_address, internal_schemes(),
                                           std::move(families));
  shell->dispatcher =
      std::make_unique<RequestDispatcher>(*shell->bridge, *shell->context, *shell->workers);
  // The engine's permission prompts use the bridge's origin rule.
  shell->context->set_page_check(
      [policy = shell->description.policy, service = shell->description.service_address](
          std::string_view page, std::string_view label) {
        auto parsed = url::parse(page);
        return parsed && policy::recognises_origin(
                             *policy, policy::classify_origin(*parsed, service, internal_schemes()),
                             label, label);
      });
  return shell;
}

}  // namespace

Result<void> run(AppBuilder builder, description::AppDescription desc) {
  auto built = catching<std::unique_ptr<Shell>>(
      [&] { return build_shell(std::move(builder), std::move(desc)); });
  if (!built) return built.error();
  std::unique_ptr<Shell> shell = std::move(*built);
  // After the shell's own threads, before the loop opens the profile: a start on a profile in use
  // hands over and ends with 0.
  auto instance = gtk::SingleInstance::claim(shell->description.app_identifier);
  if (!instance) return instance.error();
  if ((*instance)->handed_over()) return {};
  (*instance)->serve([&shell = *shell](const std::string& id) { return raise_window(shell, id); });

  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, on_quit_signal, shell.get());
  g_idle_add(on_ready, shell.get());
  gtk_main();

  if (!shell->fatal) return make_error("the event loop ended unexpectedly");
  // Reported first; unwinding to the start-up sequence's boundary then releases the shell.
  startup::fatal(std::move(*shell->fatal));
}

}  // namespace tavrel::shell
