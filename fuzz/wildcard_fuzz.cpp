// Input: one byte of options, then the pattern, a NUL byte and the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const tavrel::WildcardOptions options{.require_literal_leading_dot = (data[0] & 1) != 0,
                                        .require_literal_separator = (data[0] & 2) != 0};
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? pattern : input.substr(nul + 1);

  const tavrel::Wildcard wildcard(pattern, options);
  const bool matched = wildcard.matches(text);
  // A star may match nothing, so a star added at either end never loses a match.
  if (matched) {
    if (!tavrel::Wildcard("*" + std::string(pattern), options).matches(text)) std::abort();
    if (!tavrel::Wildcard(std::string(pattern) + "*", options).matches(text)) std::abort();
  }
  const tavrel::Wildcard copy = wildcard;
  if (copy.matches(text) != matched) std::abort();
  return 0;
}
