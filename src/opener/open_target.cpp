#include "opener/open_target.h"

#include "base/system/system.h"
#include "opener/lexical_path.h"
#include "opener/opener_error.h"

namespace tavrel::opener {

namespace {

constexpr std::string_view kInAppBrowser = "inAppBrowser";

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

  // URL or path is decided by the text alone: "https://h/dir" also reads as the relative path
  // "https:/h/dir", which must not decide where a URL goes.
  if (has_uri_scheme(target)) return desktop.open_default(target);
  if (target.empty()) return make_error(std::string(kEmptyPathText));
  // What a relative path names depends on the program's current directory, which the caller
  // neither chose nor sees.
  if (target.front() != '/') return relative_path(target);

  system::FileKind kind{};
  if (system::ErrorCode code = system::query_file(target, kind)) return os_error(code);
  const std::string path = normalize_absolute(target);
  if (kind == system::FileKind::Directory) return desktop.open_folder(path);
  return desktop.open_default(path);
}

}  // namespace tavrel::opener
