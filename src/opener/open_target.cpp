#include "opener/open_target.h"

#include <sys/stat.h>

#include "opener/lexical_path.h"
#include "opener/opener_error.h"

namespace tavrel::opener {

namespace {

constexpr std::string_view kInAppBrowser = "inAppBrowser";

bool is_existing_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool has_uri_scheme(std::string_view text) {
  if (text.empty() || !is_ascii_alpha(text.front())) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return false;
}

Result<void> open_target(shell::platform::Desktop& desktop, const std::string& target,
                         const std::optional<std::string>& program) {
  if (has_nul(target) || (program && has_nul(*program))) return make_error(std::string(kNulText));

  if (program && *program != kInAppBrowser) return desktop.launch(*program, target);

  if (!target.empty() && is_existing_directory(target)) {
    auto folder = make_absolute(target);
    if (!folder) return folder.error();
    return desktop.open_folder(*folder);
  }
  if (has_uri_scheme(target)) return desktop.open_default(target);
  if (target.empty()) return make_error(std::string(kEmptyPathText));
  auto file = make_absolute(target);
  if (!file) return file.error();
  return desktop.open_default(*file);
}

}  // namespace tavrel::opener
