#include "shell/platform/gtk/engine_presence.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tavrel::shell::gtk {

bool engine_version_supported(unsigned major, unsigned minor) {
  return major > kEngineMinimumMajor ||
         (major == kEngineMinimumMajor && minor >= kEngineMinimumMinor);
}

bool engine_helpers_present(const std::string& directory) {
  if (directory.empty()) return false;
  for (const char* helper : kEngineHelpers) {
    const std::filesystem::path path = std::filesystem::path(directory) / helper;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    if (::access(path.c_str(), X_OK) != 0) return false;
  }
  return true;
}

}  // namespace tavrel::shell::gtk
