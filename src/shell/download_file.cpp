#include "shell/download_file.h"

#include "base/system/system.h"

namespace tavrel::shell {

namespace {

// More files of one name than anyone keeps; the search ends there instead of running on.
constexpr unsigned kMaxNumber = 10000;

std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view stem = name.substr(0, dot);
  // A compressed archive keeps its two-part extension together.
  constexpr std::string_view kTar = ".tar";
  if (stem.size() > kTar.size() && stem.ends_with(kTar)) return name.substr(dot - kTar.size());
  return name.substr(dot);
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::string_view extension = extension_of(name);
  std::string numbered(name.substr(0, name.size() - extension.size()));
  numbered += " (" + std::to_string(n) + ")";
  numbered += extension;
  return numbered;
}

Result<std::string> move_to_free_name(const std::string& temporary, const std::string& folder,
                                      std::string_view name) {
  for (unsigned n = 0; n < kMaxNumber; ++n) {
    std::string candidate = folder + "/" + numbered_file_name(name, n);
    const system::ErrorCode error = system::rename_no_replace(temporary, candidate);
    if (error == 0) return candidate;
    if (!system::is_name_taken(error)) {
      return make_error("cannot move the download to " + candidate + ": " +
                        system::describe_error(error));
    }
  }
  return make_error("every numbered name of " + std::string(name) + " is taken in " + folder);
}

}  // namespace tavrel::shell
