#include "shell/families/image_header.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "shell/families/image_ico.h"

namespace tavrel::shell {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr const char* kFormats = "PNG, JPEG, GIF, BMP and ICO";

std::uint32_t little_endian(Bytes bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i)
    value = (value << 8) | bytes[at + i - 1];
  return value;
}

std::uint32_t big_endian(Bytes bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 8) | bytes[at + i];
  return value;
}

// A 32-bit two's-complement side, as BMP headers store them (negative heights run top-down).
std::uint64_t signed_side(std::uint32_t stored) {
  const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(stored));
  return static_cast<std::uint64_t>(value < 0 ? -value : value);
}

bool starts_with(Bytes data, Bytes prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

bool starts_with(Bytes data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

Error undecodable(const std::string& why) {
  return make_error("the image data cannot be decoded: " + why);
}

struct Size {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

std::optional<Size> png_size(Bytes data) {
  // The signature, then the IHDR chunk, which must come first: length 13, type, width, height.
  if (data.size() < 24 || !starts_with(data, kPngSignature) || big_endian(data, 8, 4) != 13 ||
      !starts_with(data.subspan(12), "IHDR")) {
    return std::nullopt;
  }
  return Size{big_endian(data, 16, 4), big_endian(data, 20, 4)};
}

// A device-independent bitmap header, as BMP files and icon images hold it: its own size, then
// 16-bit sides in the old 12-byte form and 32-bit ones in every later form.
std::optional<Size> dib_size(Bytes header) {
  if (header.size() < 12) return std::nullopt;
  const std::uint32_t size = little_endian(header, 0, 4);
  if (size == 12) return Size{little_endian(header, 4, 2), little_endian(header, 6, 2)};
  if (size < 16) return std::nullopt;
  return Size{signed_side(little_endian(header, 4, 4)), signed_side(little_endian(header, 8, 4))};
}

Result<Size> jpeg_size(Bytes data) {
  // Segments after the start marker, up to the first frame header (SOF0 to SOF15 but DHT, JPG
  // and DAC), which holds the sides; the decoder allows only one.
  std::size_t at = 2;
  for (;;) {
    if (at >= data.size()) return undecodable("the JPEG ends before its frame header");
    if (data[at] != 0xFF) return undecodable("the JPEG's segments are malformed");
    while (at < data.size() && data[at] == 0xFF)
      ++at;  // fill bytes
    if (at >= data.size()) return undecodable("the JPEG ends before its frame header");
    const std::uint8_t marker = data[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) {
      return undecodable("the JPEG has no frame header before its data");
    }
    if (data.size() - at < 2) return undecodable("the JPEG ends before its frame header");
    const std::size_t length = big_endian(data, at, 2);
    if (length < 2) return undecodable("the JPEG's segments are malformed");
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Length, precision, height, width.
      if (length < 8 || data.size() - at < 7) {
        return undecodable("the JPEG's frame header is cut short");
      }
      return Size{big_endian(data, at + 5, 2), big_endian(data, at + 3, 2)};
    }
    if (data.size() - at < length) return undecodable("the JPEG ends before its frame header");
    at += length;
  }
}

// Skips a GIF's data sub-blocks (each a length byte and that many bytes) and their empty end.
std::optional<std::size_t> skip_gif_blocks(Bytes data, std::size_t at) {
  while (at < data.size()) {
    const std::size_t length = data[at++];
    if (length == 0) return at;
    if (data.size() - at < length) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

std::size_t gif_color_table(std::uint8_t flags) {
  return (flags & 0x80) ? 3 * (std::size_t{2} << (flags & 0x07)) : 0;
}

struct GifLayout {
  Size canvas;
  Size first_image;
  std::size_t first_image_end = 0;
};

Result<GifLayout> gif_layout(Bytes data) {
  const auto cut = [] { return undecodable("the GIF ends before its first image does"); };
  if (data.size() < 13) return cut();
  GifLayout layout;
  layout.canvas = {little_endian(data, 6, 2), little_endian(data, 8, 2)};
  std::size_t at = 13 + gif_color_table(data[10]);
  for (;;) {
    if (at >= data.size()) return cut();
    const std::uint8_t block = data[at++];
    if (block == 0x21) {  // an extension: its label, then sub-blocks
      if (at >= data.size()) return cut();
      auto next = skip_gif_blocks(data, at + 1);
      if (!next) return cut();
      at = *next;
    } else if (block == 0x2C) {  // an image: its descriptor, colour table, code size, data
      if (data.size() - at < 9) return cut();
      layout.first_image = {little_endian(data, at + 4, 2), little_endian(data, at + 6, 2)};
      at += 9 + gif_color_table(data[at + 8]);
      if (at >= data.size()) return cut();
      auto next = skip_gif_blocks(data, at + 1);
      if (!next) return cut();
      layout.first_image_end = *next;
      return layout;
    } else if (block == 0x3B) {
      return undecodable("the GIF holds no image");
    } else {
      return undecodable("the GIF's blocks are malformed");
    }
  }
}

bool too_large(const Size& size, std::uint64_t max_pixels) {
  // Each side is below 2^32, so the product cannot overflow.
  return size.width * size.height > max_pixels;
}

// Every image of an icon file, bitmap or PNG, declares its own size; the loader may pick any.
Result<Size> ico_size(Bytes data, std::uint64_t max_pixels) {
  const std::size_t count = little_endian(data, 4, 2);
  if (count == 0 || data.size() < 6 + count * 16) {
    return undecodable("the icon directory is cut short");
  }
  Size largest;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + i * 16;
    const std::size_t size = little_endian(data, entry + 8, 4);
    const std::size_t offset = little_endian(data, entry + 12, 4);
    if (offset > data.size() || size > data.size() - offset) {
      return undecodable("an icon image lies outside the data");
    }
    const Bytes image = data.subspan(offset, size);
    const bool png = starts_with(image, kPngSignature);
    auto declared = png ? png_size(image) : dib_size(image);
    if (!declared) return undecodable("an icon image has no readable header");
    if (!png) declared->height /= 2;  // a bitmap's height counts its mask too
    if (too_large(*declared, max_pixels)) return *declared;
    if (declared->width * declared->height >= largest.width * largest.height) largest = *declared;
  }
  return largest;
}

bool looks_like_markup(Bytes data) {
  std::size_t at = starts_with(data, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < data.size() &&
         (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) {
    ++at;
  }
  return at < data.size() && data[at] == '<';
}

}  // namespace

std::string_view loader_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Jpeg:
      return "jpeg";
    case ImageFormat::Gif:
      return "gif";
    case ImageFormat::Bmp:
      return "bmp";
    case ImageFormat::Ico:
      return "ico";
  }
  return "";
}

std::string image_too_large_message(std::uint64_t width, std::uint64_t height,
                                    std::uint64_t max_pixels) {
  return "the image is too large: " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels, at most " + std::to_string(max_pixels) + " are decoded";
}

std::string image_file_too_large_message(std::uint64_t size) {
  return "the file holds " + std::to_string(size) + " bytes, more than the " +
         std::to_string(kMaxImageFileBytes) + " an image file may hold";
}

Result<DeclaredImage> read_image_header(std::span<const std::uint8_t> encoded,
                                        std::uint64_t max_pixels) {
  if (encoded.empty()) return make_error("the image data is empty");
  DeclaredImage image{ImageFormat::Png, 0, 0, encoded, false};
  Size size;
  if (starts_with(encoded, kPngSignature)) {
    auto png = png_size(encoded);
    if (!png) return undecodable("the PNG header is cut short or malformed");
    size = *png;
  } else if (starts_with(encoded, "\xFF\xD8\xFF")) {
    image.format = ImageFormat::Jpeg;
    auto jpeg = jpeg_size(encoded);
    if (!jpeg) return jpeg.error();
    size = *jpeg;
  } else if (starts_with(encoded, "GIF87a") || starts_with(encoded, "GIF89a")) {
    image.format = ImageFormat::Gif;
    auto gif = gif_layout(encoded);
    if (!gif) return gif.error();
    // The canvas holds every frame, and a frame's pixels are decoded at the frame's own size.
    size = too_large(gif->first_image, max_pixels) ? gif->first_image : gif->canvas;
    image.data = encoded.first(gif->first_image_end);
    image.add_gif_trailer = true;
  } else if (starts_with(encoded, "BM")) {
    image.format = ImageFormat::Bmp;
    auto bmp = encoded.size() >= 26 ? dib_size(encoded.subspan(14)) : std::nullopt;
    if (!bmp) return undecodable("the BMP header is cut short or malformed");
    size = *bmp;
  } else if (encoded.size() >= 6 && little_endian(encoded, 0, 2) == 0 &&
             (little_endian(encoded, 2, 2) == 1 || little_endian(encoded, 2, 2) == 2)) {
    image.format = ImageFormat::Ico;
    auto ico = ico_size(encoded, max_pixels);
    if (!ico) return ico.error();
    size = *ico;
    // The loader of icon files reads no PNG images; the largest, when it is one, is decoded so.
    if (auto png = largest_png_in_ico(encoded)) {
      image.format = ImageFormat::Png;
      image.data = *png;
    }
  } else if (looks_like_markup(encoded)) {
    return make_error(std::string("vector images (SVG) are not supported: only ") + kFormats +
                      " images are decoded");
  } else {
    return make_error(std::string("the image format is not supported: only ") + kFormats +
                      " images are decoded");
  }
  if (too_large(size, max_pixels)) {
    return make_error(image_too_large_message(size.width, size.height, max_pixels));
  }
  image.width = size.width;
  image.height = size.height;
  return image;
}

}  // namespace tavrel::shell
