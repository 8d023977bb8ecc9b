#include "shell/platform/gtk/engine_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "base/system/system.h"

namespace tavrel::shell::gtk {

namespace {

namespace fs = std::filesystem;

// The loader runs the libraries' initialisers on this stack.
constexpr std::size_t kLoadThreadStackSize = std::size_t(2) << 20;
constexpr char kLoadThreadName[] = "engine-load";

// Where the module lives relative to the executable: beside it in the build tree, and in the
// install layout under the library folder (TAVREL_ENGINE_MODULE_INSTALL_DIR, relative to the
// folder of the installed executable). Found from the executable's own path, never from a
// setting outside the program.
fs::path find_module() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = executable.parent_path();
  for (const fs::path& candidate :
       {folder / kEngineModuleName,
        folder / TAVREL_ENGINE_MODULE_INSTALL_DIR / kEngineModuleName}) {
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

// The module's entry point, or null when the module is missing or cannot be loaded.
EngineEntryPoint open_module() {
  const fs::path module = find_module();
  if (module.empty()) return nullptr;
  // Every symbol is bound now, so a library that lacks one fails here and not in mid-run.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return reinterpret_cast<EngineEntryPoint>(dlsym(handle, kEngineEntryPoint));
}

// The engine's libraries, the needed ones first, as the build system's loader listed them.
constexpr const char* kEngineLibraries[] = {
#include "engine_libraries.inc"
    nullptr};

// Opens the engine's libraries one at a time, so that the system's loader lock is held for one
// library at a time. Failures are left to the module's opening, which reports them.
void open_engine_libraries() {
  for (const char* library : kEngineLibraries) {
    if (library) static_cast<void>(dlopen(library, RTLD_NOW | RTLD_LOCAL));
  }
}

// The engine's libraries start threads of their own as they are loaded, with the system's default
// stack size, and end the process when the system refuses one. Whether it would is asked first.
bool default_threads_start() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

Engine* start_engine(EngineEntryPoint entry) {
  if (!entry) return nullptr;
  Engine* engine = entry();
  return engine && engine->usable() ? engine : nullptr;
}

// The whole load on the calling thread.
Engine* load_engine() {
  return start_engine(open_module());
}

}  // namespace

// Written by the load thread only; read after the join.
struct EngineLoad::Work {
  std::optional<system::ThreadHandle> thread;
  EngineEntryPoint entry = nullptr;
  bool opened = false;  // false: left to the main thread

  static void run(void* argument) {
    system::set_current_thread_name(kLoadThreadName);
    // Refused, the load is left to finish(), which the shell calls only once its own threads,
    // which need the same, have started.
    if (!default_threads_start()) return;
    open_engine_libraries();
    auto& work = *static_cast<Work*>(argument);
    work.entry = open_module();
    work.opened = true;
  }
};

EngineLoad::EngineLoad() : work_(std::make_unique<Work>()) {
  // The network library's initialiser opens the process's own module through GLib, taking GLib's
  // module lock, which the toolkit holds while it has the system's loader open its own modules:
  // on the thread, it would wait for the toolkit while the toolkit waits for the thread's
  // loading. Opened here first, its initialiser has run before the thread starts. When it is
  // missing, opening the engine module fails as it would have anyway.
  static_cast<void>(dlopen(TAVREL_ENGINE_NETWORK_LIBRARY, RTLD_NOW | RTLD_LOCAL));
  system::ThreadHandle thread;
  if (!system::start_thread(thread, kLoadThreadStackSize, &Work::run, work_.get())) {
    work_->thread = thread;
  }
}

EngineLoad::~EngineLoad() {
  if (work_ && work_->thread) static_cast<void>(system::join_thread(*work_->thread));
}

Engine* EngineLoad::finish() {
  if (!work_) return nullptr;
  if (!work_->thread) {
    work_.reset();
    return load_engine();
  }
  const system::ThreadHandle thread = *work_->thread;
  if (system::join_thread(thread)) {
    // The thread may still be writing its record, which then stays allocated; the system's loader
    // answers a second opening with the same module once the first is done.
    static_cast<void>(work_.release());
    return load_engine();
  }
  const bool opened = work_->opened;
  const EngineEntryPoint entry = work_->entry;
  work_.reset();
  return opened ? start_engine(entry) : load_engine();
}

}  // namespace tavrel::shell::gtk
