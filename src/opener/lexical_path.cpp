#include "opener/lexical_path.h"

#include <vector>

#include "base/system/system.h"

#include "opener/opener_error.h"

namespace tavrel::opener {

namespace {

Result<std::string> current_directory() {
  std::string folder;
  if (system::ErrorCode code = system::current_directory(folder)) return os_error(code);
  return folder;
}

}  // namespace

std::string normalize_absolute(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  if (names.empty()) return "/";
  std::string out;
  for (std::string_view name : names)
    out.append("/").append(name);
  return out;
}

Result<std::string> make_absolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return normalize_absolute(path);
  auto cwd = current_directory();
  if (!cwd) return cwd.error();
  return normalize_absolute(*cwd + "/" + std::string(path));
}

std::optional<std::string> parent_folder(std::string_view normalized) {
  std::size_t slash = normalized.rfind('/');
  if (slash == std::string_view::npos || normalized.size() <= 1) return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(normalized.substr(0, slash));
}

}  // namespace tavrel::opener
