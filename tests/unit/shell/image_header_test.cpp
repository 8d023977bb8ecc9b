// The declared size of encoded images, read from tiny crafted headers: the bound applies to every
// accepted format (and to every image an icon or a GIF holds before its first image ends), cut or
// malformed headers and other formats are refused with a clear message, and what the loader is
// given is the right part of the input.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/families/image_header.h"

namespace tavrel::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_be(Bytes& out, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put_le(Bytes& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The signature and the IHDR chunk (with a dummy CRC): what the PNG loader reads its size from.
Bytes png(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  put_be(out, 13, 4);
  out = out + text("IHDR");
  put_be(out, width, 4);
  put_be(out, height, 4);
  out.insert(out.end(), {8, 6, 0, 0, 0});
  put_be(out, 0, 4);
  return out;
}

// The start of a JPEG: SOI, an APP0 segment, then a frame header of the given kind.
Bytes jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t sof = 0xC0) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0};
  put_be(out, 16, 2);
  out = out + text("JFIF") + Bytes{0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  out.insert(out.end(), {0xFF, 0xFF, sof});  // with a fill byte
  put_be(out, 17, 2);
  out.push_back(8);
  put_be(out, height, 2);
  put_be(out, width, 2);
  out.insert(out.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
  return out;
}

// A GIF image block: descriptor, no colour table, code size 2, one data block and its end.
Bytes gif_image(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x2C, 0, 0, 0, 0};
  put_le(out, width, 2);
  put_le(out, height, 2);
  out.insert(out.end(), {0, 2, 2, 0x44, 0x01, 0});
  return out;
}
// A GIF canvas with a two-colour table and a graphic control extension before `body`.
Bytes gif(std::uint32_t width, std::uint32_t height, const Bytes& body) {
  Bytes out = text("GIF89a");
  put_le(out, width, 2);
  put_le(out, height, 2);
  out.insert(out.end(), {0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0});
  out.insert(out.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
  return out + body;
}

// A BMP file header and an info header of `info_size` bytes (12: 16-bit sides).
Bytes bmp(std::int32_t width, std::int32_t height, std::uint32_t info_size = 40) {
  Bytes out = text("BM");
  put_le(out, 0, 4);
  put_le(out, 0, 4);
  put_le(out, 14 + info_size, 4);
  put_le(out, info_size, 4);
  const int side = info_size == 12 ? 2 : 4;
  put_le(out, static_cast<std::uint32_t>(width), side);
  put_le(out, static_cast<std::uint32_t>(height), side);
  put_le(out, 1, 2);
  put_le(out, 24, 2);
  out.resize(14 + info_size, 0);
  return out;
}

// An icon file holding `images` (PNG files or bitmap headers); the directory names each by its
// side in `sides`, or as 16 x 16.
Bytes icon(const std::vector<Bytes>& images, const std::vector<std::uint8_t>& sides = {}) {
  Bytes out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Bytes& image = images[i];
    const std::uint8_t side = i < sides.size() ? sides[i] : 16;
    out.insert(out.end(), {side, side, 0, 0, 1, 0, 32, 0});
    put_le(out, static_cast<std::uint32_t>(image.size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<std::uint32_t>(image.size());
  }
  for (const Bytes& image : images)
    out = out + image;
  return out;
}
// A bitmap image header as icon files hold them: the height counts the mask too.
Bytes dib(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  put_le(out, 40, 4);
  put_le(out, width, 4);
  put_le(out, height * 2, 4);
  out.resize(40, 0);
  return out;
}

const std::string kTooLarge65535 =
    "the image is too large: 65535x65535 pixels, at most 67108864 are decoded";
const std::string kOnly = "only PNG, JPEG, GIF, BMP and ICO images are decoded";

TEST(ImageHeader, DeclaredSizesAgainstTheBound) {
  struct Case {
    std::string name;
    Bytes data;
    ImageFormat format;
    std::uint64_t width;
    std::uint64_t height;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"png 8192x8192, the most", png(8192, 8192), ImageFormat::Png, 8192, 8192, ""},
      {"png 65535x65535", png(65535, 65535), ImageFormat::Png, 0, 0, kTooLarge65535},
      {"png 8193x8192", png(8193, 8192), ImageFormat::Png, 0, 0,
       "the image is too large: 8193x8192 pixels, at most 67108864 are decoded"},
      {"png 2^32-1 wide", png(0xFFFFFFFF, 0xFFFFFFFF), ImageFormat::Png, 0, 0,
       "the image is too large: 4294967295x4294967295 pixels, at most 67108864 are decoded"},
      {"jpeg baseline", jpeg(640, 480), ImageFormat::Jpeg, 640, 480, ""},
      {"jpeg progressive", jpeg(300, 200, 0xC2), ImageFormat::Jpeg, 300, 200, ""},
      {"jpeg 65535x65535", jpeg(65535, 65535), ImageFormat::Jpeg, 0, 0, kTooLarge65535},
      {"jpeg arithmetic 20000x20000", jpeg(20000, 20000, 0xC9), ImageFormat::Jpeg, 0, 0,
       "the image is too large: 20000x20000 pixels, at most 67108864 are decoded"},
      {"gif", gif(3, 2, gif_image(3, 2) + Bytes{0x3B}), ImageFormat::Gif, 3, 2, ""},
      {"gif canvas 65535x65535", gif(65535, 65535, gif_image(1, 1)), ImageFormat::Gif, 0, 0,
       kTooLarge65535},
      {"gif frame 65535x65535", gif(1, 1, gif_image(65535, 65535)), ImageFormat::Gif, 0, 0,
       kTooLarge65535},
      {"bmp", bmp(2, 3), ImageFormat::Bmp, 2, 3, ""},
      {"bmp top-down", bmp(5, -7), ImageFormat::Bmp, 5, 7, ""},
      {"bmp core header", bmp(9, 4, 12), ImageFormat::Bmp, 9, 4, ""},
      {"bmp 65535x65535", bmp(65535, 65535), ImageFormat::Bmp, 0, 0, kTooLarge65535},
      {"bmp of the most negative height", bmp(1, INT32_MIN), ImageFormat::Bmp, 0, 0,
       "the image is too large: 1x2147483648 pixels, at most 67108864 are decoded"},
      {"icon of bitmaps", icon({dib(16, 16), dib(32, 32)}), ImageFormat::Ico, 32, 32, ""},
      {"icon with a huge bitmap", icon({dib(16, 16), dib(65535, 65535)}), ImageFormat::Ico, 0, 0,
       kTooLarge65535},
      {"icon with a huge PNG", icon({dib(16, 16), png(65535, 65535)}), ImageFormat::Ico, 0, 0,
       kTooLarge65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = read_image_header(c.data);
    if (c.error.empty()) {
      ASSERT_TRUE(image.ok()) << image.message();
      EXPECT_EQ(image->format, c.format);
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.height);
    } else {
      ASSERT_FALSE(image.ok());
      EXPECT_EQ(image.message(), c.error);
    }
  }
}

TEST(ImageHeader, CutMalformedAndOtherFormatsAreRefused) {
  const std::string cannot = "the image data cannot be decoded: ";
  Bytes png_without_ihdr = png(4, 4);
  png_without_ihdr[12] = 'I';
  png_without_ihdr[13] = 'D';
  Bytes jpeg_data_first = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
  Bytes jpeg_garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 0x00, 0xC0};
  Bytes jpeg_short_length = {0xFF, 0xD8, 0xFF, 0xE1, 0, 1};
  const Bytes full_jpeg = jpeg(4, 4);
  const Bytes full_gif = gif(4, 4, gif_image(4, 4));
  Bytes icon_beyond = icon({dib(16, 16)});
  icon_beyond[6 + 12] = 0xF0;  // the image's offset past the end
  Bytes icon_empty = {0, 0, 1, 0, 0, 0};
  const Bytes small_png = png(4, 4);
  const Bytes small_icon = icon({dib(16, 16)});
  struct Case {
    std::string name;
    Bytes data;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "the image data is empty"},
      {"png cut", Bytes(small_png.begin(), small_png.begin() + 20),
       cannot + "the PNG header is cut short or malformed"},
      {"png without IHDR first", png_without_ihdr,
       cannot + "the PNG header is cut short or malformed"},
      {"jpeg cut before its frame", Bytes(full_jpeg.begin(), full_jpeg.begin() + 20),
       cannot + "the JPEG ends before its frame header"},
      {"jpeg frame header cut", Bytes(full_jpeg.begin(), full_jpeg.begin() + 26),
       cannot + "the JPEG's frame header is cut short"},
      {"jpeg data before a frame", jpeg_data_first,
       cannot + "the JPEG has no frame header before its data"},
      {"jpeg garbage between segments", jpeg_garbage, cannot + "the JPEG's segments are malformed"},
      {"jpeg segment length 1", jpeg_short_length, cannot + "the JPEG's segments are malformed"},
      {"gif cut in its image", Bytes(full_gif.begin(), full_gif.end() - 2),
       cannot + "the GIF ends before its first image does"},
      {"gif without an image", gif(4, 4, {0x3B}), cannot + "the GIF holds no image"},
      {"gif with a stray block", gif(4, 4, {0x99}), cannot + "the GIF's blocks are malformed"},
      {"bmp cut", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0},
       cannot + "the BMP header is cut short or malformed"},
      {"icon directory cut", Bytes(small_icon.begin(), small_icon.begin() + 12),
       cannot + "the icon directory is cut short"},
      {"icon without images", icon_empty, cannot + "the icon directory is cut short"},
      {"icon image outside", icon_beyond, cannot + "an icon image lies outside the data"},
      {"icon image without a header", icon({Bytes{1, 2, 3}}),
       cannot + "an icon image has no readable header"},
      {"svg", text("<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'/>"),
       "vector images (SVG) are not supported: " + kOnly},
      {"svg with an XML declaration", text("\xEF\xBB\xBF\n  <?xml version='1.0'?><svg/>"),
       "vector images (SVG) are not supported: " + kOnly},
      {"tiff", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, "the image format is not supported: " + kOnly},
      {"webp", text("RIFF\x10\x00\x00\x00WEBPVP8 "), "the image format is not supported: " + kOnly},
      {"xpm", text("/* XPM */\nstatic char *x[] = {"),
       "the image format is not supported: " + kOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = read_image_header(c.data);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.message(), c.error);
  }
}

TEST(ImageHeader, WhatTheLoaderIsGiven) {
  // A GIF up to the end of its first image, without the frames after it.
  const Bytes first = gif(2, 2, gif_image(2, 2));
  const Bytes animated = first + gif_image(2, 2) + gif_image(2, 2) + Bytes{0x3B};
  auto image = read_image_header(animated);
  ASSERT_TRUE(image.ok()) << image.message();
  EXPECT_EQ(image->data.data(), animated.data());
  EXPECT_EQ(image->data.size(), first.size());
  EXPECT_TRUE(image->add_gif_trailer);
  // Frames after the first are never decoded, so their sizes do not count.
  const Bytes late_giant = first + gif_image(65535, 65535) + Bytes{0x3B};
  EXPECT_TRUE(read_image_header(late_giant).ok());

  // An icon whose largest image is a PNG gives that PNG.
  const Bytes inner = png(48, 48);
  const Bytes with_png = icon({dib(16, 16), inner}, {16, 48});
  image = read_image_header(with_png);
  ASSERT_TRUE(image.ok()) << image.message();
  EXPECT_EQ(image->format, ImageFormat::Png);
  EXPECT_EQ(image->data.size(), inner.size());
  EXPECT_EQ(Bytes(image->data.begin(), image->data.end()), inner);
  EXPECT_FALSE(image->add_gif_trailer);

  // Other formats give the whole input.
  const Bytes whole = png(1, 1) + Bytes(100, 0);
  image = read_image_header(whole);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->data.data(), whole.data());
  EXPECT_EQ(image->data.size(), whole.size());

  // A smaller bound applies to the same header.
  EXPECT_EQ(read_image_header(png(9, 9), 80).message(),
            "the image is too large: 9x9 pixels, at most 80 are decoded");
  EXPECT_TRUE(read_image_header(png(8, 10), 80).ok());
}

}  // namespace
}  // namespace tavrel::shell
