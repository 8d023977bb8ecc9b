#include "shell/platform/gtk/child_processes.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tavrel::shell::gtk {

bool has_child_processes() {
  // Each thread lists the children it started; the engine starts its helpers from several.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    std::string pid;
    if (children >> pid) return true;
  }
  return false;
}

}  // namespace tavrel::shell::gtk
