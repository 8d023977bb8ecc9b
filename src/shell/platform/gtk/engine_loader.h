#pragma once
// Opening the engine module at run time.

#include <memory>

#include "shell/platform/gtk/engine.h"

namespace tavrel::shell::gtk {

// The file name of the engine module.
inline constexpr char kEngineModuleName[] = "tavrel-engine.so";

// Loading the engine module's libraries takes about as long as the toolkit's start, so it runs on
// a thread of its own meanwhile. Only the system's loader runs there (finding the file, opening
// it, looking up the entry point); the entry point and everything the engine does run on the
// thread that calls finish(). When the thread cannot be started, finish() loads on its caller.
class EngineLoad {
 public:
  EngineLoad();
  // Waits for the thread when finish() has not.
  ~EngineLoad();
  EngineLoad(const EngineLoad&) = delete;
  EngineLoad& operator=(const EngineLoad&) = delete;

  // The engine, or null when it is missing: the module is not found beside the executable or in
  // the program's folder under the library folder, cannot be loaded (the engine's library missing
  // or broken), lacks its entry point, or reports the engine unusable. The module is never
  // closed. Called once, on the main thread.
  Engine* finish();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

}  // namespace tavrel::shell::gtk
