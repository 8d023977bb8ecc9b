#include <cstdint>
#include <optional>
#include <string_view>

#include "base/url/canonicalize.h"

namespace tavrel::url {

bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme) || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return 80;
      break;
    case 3:
      if (scheme == "wss") return 443;
      if (scheme == "ftp") return 21;
      break;
    case 4:
      if (scheme == "http") return 80;
      break;
    case 5:
      if (scheme == "https") return 443;
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace tavrel::url
