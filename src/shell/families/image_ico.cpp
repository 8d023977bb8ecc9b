/*
 * Walks the directory of an icon file, keeps the bytes of the entry with the largest area and
 * returns them only if they start with the PNG signature. The result is a view into the caller's
 * data, so that data must outlive it.
 */
#include "shell/families/image_ico.h"

#include <algorithm>
#include <cstddef>

namespace tavrel::shell {

namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// Starts from the last byte, so the bytes 01 02 give 0x0201. More than four bytes would push the
// highest ones out of the result.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i)
    value = (value << 8) | bytes[i - 1];
  return value;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> largest_png_in_ico(
    std::span<const std::uint8_t> data) {
  // ICONDIR: reserved 0, type 1 (icon), number of entries.
  if (data.size() < kHeaderSize || little_endian(data.subspan(0, 2)) != 0 ||
      little_endian(data.subspan(2, 2)) != 1) {
    return std::nullopt;
  }
  const std::size_t count = little_endian(data.subspan(4, 2));
  if (count == 0 || data.size() < kHeaderSize + count * kEntrySize) return std::nullopt;

  std::optional<std::span<const std::uint8_t>> best;
  std::uint32_t best_area = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto entry = data.subspan(kHeaderSize + i * kEntrySize, kEntrySize);
    // A width or height byte of 0 stands for 256.
    const std::uint32_t width = entry[0] == 0 ? 256 : entry[0];
    const std::uint32_t height = entry[1] == 0 ? 256 : entry[1];
    const std::uint64_t size = little_endian(entry.subspan(8, 4));
    const std::uint64_t offset = little_endian(entry.subspan(12, 4));
    // One entry that reaches past the data rejects the whole file, whichever image is largest. The
    // test also keeps the subspan below in range.
    if (offset > data.size() || size > data.size() - offset) return std::nullopt;
    // Of images with equal area, the earliest entry stays.
    if (width * height <= best_area) continue;
    best_area = width * height;
    best = data.subspan(offset, size);
  }
  if (!best || best->size() < sizeof kPngSignature ||
      !std::equal(std::begin(kPngSignature), std::end(kPngSignature), best->begin())) {
    return std::nullopt;
  }
  return best;
}

}  // namespace tavrel::shell
