#include "startup/os_error.h"

#include <cstring>

namespace tavrel::startup {

std::string describe_os_error(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns a pointer that need not be into `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tavrel::startup
