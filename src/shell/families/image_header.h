#pragma once
// What an encoded image declares before any of its pixels: its format and its size, read from
// its header by the host itself. Image loaders allocate their pixels from these numbers, some
// before they report them, so an image is only handed to a loader once its declared size is
// known to be within the bound. Only formats whose size this can read are accepted.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::shell {

enum class ImageFormat { Png, Jpeg, Gif, Bmp, Ico };

// The format's name as GdkPixbuf's loaders know it ("png", "jpeg", "gif", "bmp", "ico").
std::string_view loader_name(ImageFormat format);

// The most pixels a decoded image may have: 2^26 (8192 x 8192) take 256 MiB as RGBA.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 26;

struct DeclaredImage {
  ImageFormat format;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // What the loader is to read: the whole input, the PNG image inside an icon file, or a GIF up
  // to the end of its first image (the only one decoded).
  std::span<const std::uint8_t> data;
  // The GIF trailer byte must follow `data`, which ends where the first image does.
  bool add_gif_trailer = false;
};

// Reads the format and the declared size of `encoded`. Fails with a clear message when the data
// is empty, is a vector image (SVG), has a format other than PNG, JPEG, GIF, BMP and ICO, has a
// header that is cut short or malformed, or declares more than `max_pixels` pixels (for icons:
// any of its images; for GIFs: the canvas or any frame before the first image ends).
Result<DeclaredImage> read_image_header(std::span<const std::uint8_t> encoded,
                                        std::uint64_t max_pixels = kMaxDecodedPixels);

// Image files are read whole into memory; larger ones are refused before a byte is read. The
// bound holds every compressed image of the most pixels decoded, and uncompressed ones of 4096 x
// 4096 at 32 bits a pixel.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{64} * 1024 * 1024;

// The message for an image file of `size` bytes past kMaxImageFileBytes.
std::string image_file_too_large_message(std::uint64_t size);

// The message for an image of `width` x `height` pixels past `max_pixels`.
std::string image_too_large_message(std::uint64_t width, std::uint64_t height,
                                    std::uint64_t max_pixels);

}  // namespace tavrel::shell
