#pragma once
// Icon files (.ico) may hold their images as embedded PNG files, which not every image loader
// reads. This picks the largest image of an icon file when that image is a PNG, so that it can
// be decoded as one.

#include <cstdint>
#include <optional>
#include <span>

namespace tavrel::shell {

// The eight bytes every PNG file starts with.
inline constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The bytes of the largest image in `data` when `data` is an icon file and that image is stored
// as PNG; nothing otherwise (not an icon file, a malformed directory, or a bitmap image).
std::optional<std::span<const std::uint8_t>> largest_png_in_ico(std::span<const std::uint8_t> data);

}  // namespace tavrel::shell
