// Input: the bytes of a supposed icon file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/families/image_ico.h"

namespace {

std::uint32_t read_le(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i)
    value = (value << 8) | bytes[i - 1];
  return value;
}

// The pixels an entry of the directory announces; a stored 0 means 256.
std::uint32_t area(const std::uint8_t* entry) {
  const std::uint32_t width = entry[0] == 0 ? 256 : entry[0];
  const std::uint32_t height = entry[1] == 0 ? 256 : entry[1];
  return width * height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto found = tavrel::shell::largest_png_in_ico(input);
  if (!found) return 0;

  // What is found lies inside the input and starts as a PNG file does.
  const std::uint8_t* begin = found->data();
  if (begin < data || found->size() > size || begin - data > static_cast<std::ptrdiff_t>(size) ||
      found->size() > size - static_cast<std::size_t>(begin - data)) {
    std::abort();
  }
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (found->size() < sizeof kSignature ||
      !std::equal(std::begin(kSignature), std::end(kSignature), begin)) {
    std::abort();
  }

  // It is the image of a directory entry, and no entry announces more pixels.
  if (size < 6) std::abort();
  const std::size_t count = read_le(data + 4, 2);
  if (size < 6 + count * 16) std::abort();
  bool named = false;
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < count; ++i)
    largest = std::max(largest, area(data + 6 + i * 16));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + i * 16;
    if (read_le(entry + 12, 4) == static_cast<std::uint32_t>(begin - data) &&
        read_le(entry + 8, 4) == found->size() && area(entry) == largest) {
      named = true;
    }
  }
  if (!named) std::abort();
  return 0;
}
