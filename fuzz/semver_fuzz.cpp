// Input: a version text.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto version = tavrel::SemVer::parse(text);
  if (!version.ok()) {
    if (version.message().empty()) std::abort();
    return 0;
  }
  // Parsing is exact: the text written back is the text read, and it reads back the same.
  const std::string written = version->to_string();
  if (written != text) std::abort();
  const auto again = tavrel::SemVer::parse(written);
  if (!again.ok() || !(again.value() == version.value())) std::abort();
  if (compare_precedence(again.value(), version.value()) != std::strong_ordering::equal) {
    std::abort();
  }
  return 0;
}
