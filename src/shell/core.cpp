#include "shell/core.h"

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

#include "shell/bridge.h"
#include "shell/families/builtin_families.h"
#include "shell/page_injection.h"
#include "shell/request_dispatch.h"
#include "shell/shell_context.h"
#include "shell/worker_pool.h"
#include "startup/fatal.h"

namespace tavrel::shell {

namespace {

constexpr std::size_t kWorkerThreads = 4;
constexpr const char* kMissingEngineError =
    "runtime error: Could not find the webview runtime, make sure it is installed";
constexpr const char* kSetupFailedText = "Failed to setup app: ";

// Everything the running shell owns. It lives in run_on_backend()'s frame; the process ends from
// inside the loop, so the frame is never left once the loop runs, except after a fatal error (or
// with a backend whose exit returns).
struct Shell {
  Shell(platform::Backend& platform, description::AppDescription desc, AppBuilder app_builder)
      : backend(platform), description(std::move(desc)), builder(std::move(app_builder)) {}
  // Queued worker tasks call into the families that the bridge owns: they finish first.
  ~Shell() { workers.reset(); }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  platform::Backend& backend;
  description::AppDescription description;
  AppBuilder builder;
  std::vector<std::unique_ptr<Extension>> extensions;
  bool engine_available = false;
  std::unique_ptr<ShellContext> context;
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<RequestDispatcher> dispatcher;
  std::vector<std::unique_ptr<platform::NativeWindow>> windows;
  std::optional<std::string> fatal;  // set inside the loop; the loop then stops
  bool quitting = false;
  bool ending = false;
  bool exited = false;
};

// The internal schemes the host serves itself: none, since it serves no pages of its own.
std::vector<std::string> internal_schemes() {
  return {};
}

// The last moment of a normal end: the process ends from inside the loop.
void exit_now(Shell& shell) {
  // Worker tasks still queued may finish; their replies have nowhere to go.
  shell.workers.reset();
  std::fflush(stdout);
  shell.exited = true;
  shell.backend.exit_process(0);
  shell.backend.quit_loop();
}

void end_normally(Shell& shell) {
  if (shell.ending) return;
  shell.ending = true;
  shell.backend.end_application([&shell] { exit_now(shell); });
}

// A request to quit from outside ends the application as closing its last window does, with
// status 0. A start without the engine has failed already: the request only ends the
// missing-engine dialog, and the start-up fails as it would after OK.
void on_quit_request(Shell& shell) {
  if (shell.quitting) return;
  shell.quitting = true;
  if (!shell.engine_available) {
    shell.backend.dismiss_missing_engine_dialog();
    return;
  }
  if (shell.windows.empty()) {
    end_normally(shell);
    return;
  }
  std::vector<platform::NativeWindow*> natives;
  for (const auto& window : shell.windows)
    natives.push_back(window.get());
  for (platform::NativeWindow* native : natives)
    native->destroy();
}

void window_destroyed(Shell& shell, platform::NativeWindow* window) {
  shell.context->remove_window(window);
  // Released after the backend has finished with the object.
  for (auto& owned : shell.windows) {
    if (owned.get() == window) {
      shell.backend.post(
          [held = std::make_shared<std::unique_ptr<platform::NativeWindow>>(std::move(owned))] {});
    }
  }
  std::erase(shell.windows, nullptr);
  if (shell.context->windows().empty()) end_normally(shell);
}

Result<void> create_window(Shell& shell, const description::WindowSpec& spec) {
  std::vector<PageScript> extension_scripts;
  for (const auto& extension : shell.extensions) {
    for (const PageScript& script : extension->page_scripts())
      extension_scripts.push_back(script);
  }
  platform::WindowSetup setup{
      spec,
      shell.description,
      page_scripts_for_view(shell.description.page_scripts, extension_scripts),
      *shell.dispatcher,
      *shell.context,
      [&shell](platform::NativeWindow* window) { window_destroyed(shell, window); }};
  auto window = shell.backend.create_window(std::move(setup));
  if (!window) return window.error();
  shell.context->add_window(window->get());
  shell.windows.push_back(std::move(*window));
  return {};
}

// Runs `body` and turns what it throws into an error, so that nothing unwinds through the
// platform's frames and every failure reaches its one report. A fatal error has been reported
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
  shell.backend.quit_loop();
}

Result<void> create_windows(Shell& shell) {
  for (const description::WindowSpec& spec : shell.description.window_specs) {
    if (!spec.create) continue;
    if (auto created = create_window(shell, spec); !created) return created;
  }
  return {};
}

// The loop's first task: the windows of the description, in order.
void on_ready(Shell& shell) {
  if (!shell.engine_available) {
    if (!shell.quitting) shell.backend.show_missing_engine_dialog();
    fail_in_loop(shell, std::string(kSetupFailedText) + kMissingEngineError);
    return;
  }
  // Asked to quit before the windows exist: the application is already ending.
  if (shell.quitting) return;
  auto created = catching<void>([&shell] { return create_windows(shell); });
  if (!created) fail_in_loop(shell, kSetupFailedText + created.message());
}

std::map<std::string, Family, std::less<>> install_families(Shell& shell) {
  std::map<std::string, Family, std::less<>> families = builtin_families(*shell.context);
  for (const auto& extension : shell.extensions) {
    Family family = extension->make_family();
    families.insert_or_assign(family.name(), std::move(family));
  }
  return families;
}

// The context, families, extensions, bridge and dispatcher: only with the engine there, since
// nothing else can call them.
void build_services(Shell& shell) {
  platform::Backend& backend = shell.backend;
  shell.context = std::make_unique<ShellContext>(
      shell.description, backend.make_desktop(),
      [&backend](std::function<void()> task) { backend.post(std::move(task)); },
      TAVREL_SHELL_VERSION);
  shell.context->set_screen(&backend.screen());
  shell.context->set_services(backend.make_services(*shell.context));

  auto families = install_families(shell);
  for (const auto& extension : shell.extensions)
    extension->setup(*shell.context);
  shell.bridge = std::make_unique<Bridge>(shell.builder.bridge_key(), shell.description.policy,
                                          shell.description.service_address, internal_schemes(),
                                          std::move(families));
  shell.dispatcher =
      std::make_unique<RequestDispatcher>(*shell.bridge, *shell.context, *shell.workers);
  // The engine's permission prompts use the bridge's origin rule. The windows that ask go before
  // the bridge does (Shell's members end in reverse order).
  shell.context->set_page_check(
      [bridge = shell.bridge.get()](std::string_view page, std::string_view label) {
        return bridge->recognises_page(page, label);
      });
}

// Stage one of running: the shell on the calling thread, up to the point where its loop can run.
// Whatever fails here comes back as an error, the system's failures to start a thread included.
Result<std::unique_ptr<Shell>> build_shell(platform::Backend& backend, AppBuilder builder,
                                           description::AppDescription desc) {
  if (auto opened = backend.open_display(desc); !opened) return opened.error();

  auto shell = std::make_unique<Shell>(backend, std::move(desc), std::move(builder));
  shell->extensions = shell->builder.take_extensions();
  // The shell's own threads come first: when the system cannot start them, the start fails
  // before the engine is even looked for.
  shell->workers = std::make_unique<WorkerPool>(kWorkerThreads);
  shell->engine_available = backend.engine_available();
  if (shell->engine_available) build_services(*shell);
  return shell;
}

}  // namespace

Result<void> run_on_backend(platform::Backend& backend, AppBuilder builder,
                            description::AppDescription desc) {
  auto built = catching<std::unique_ptr<Shell>>(
      [&] { return build_shell(backend, std::move(builder), std::move(desc)); });
  if (!built) return built.error();
  std::unique_ptr<Shell> shell = std::move(*built);

  Shell& running = *shell;
  // After the shell's own threads, before the loop opens the profile: a start while another runs
  // hands over and ends with success.
  auto handed = backend.hand_over_to_running_instance(
      running.description, [&running]() -> std::optional<platform::NativeWindow*> {
        if (running.ending || running.quitting) return std::nullopt;
        return running.windows.empty() ? nullptr : running.windows.front().get();
      });
  if (!handed) return handed.error();
  if (*handed) return {};
  if (running.engine_available) backend.prepare_first_window(running.description);
  backend.watch_quit_requests([&running] { on_quit_request(running); });
  backend.post([&running] { on_ready(running); });
  backend.run_loop();

  if (shell->exited) return {};
  if (!shell->fatal) return make_error("the event loop ended unexpectedly");
  // Reported first; unwinding to the start-up sequence's boundary then releases the shell.
  startup::fatal(std::move(*shell->fatal));
}

}  // namespace tavrel::shell
