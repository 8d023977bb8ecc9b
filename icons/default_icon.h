#pragma once
// The default window icon, decoded from the first image of icons/icon.ico when the program is
// built: RGBA, 8 bits per channel, not premultiplied, rows from top to bottom.

#include <cstddef>

namespace tavrel::icons {

inline constexpr int kDefaultIconWidth = 32;
inline constexpr int kDefaultIconHeight = 32;
inline constexpr std::size_t kDefaultIconRgbaSize =
    static_cast<std::size_t>(kDefaultIconWidth) * kDefaultIconHeight * 4;

extern const unsigned char kDefaultIconRgba[kDefaultIconRgbaSize];

}  // namespace tavrel::icons
