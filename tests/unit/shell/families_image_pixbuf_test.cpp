// Decoding with the system's GdkPixbuf loaders: the packaging icons, row padding and missing
// alpha, and the errors for data and files that are no images. No display is needed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "shell/platform/gtk/image_pixbuf.h"

namespace tavrel::shell::gtk {
namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kIcons = std::string(TAVREL_SOURCE_DIR) + "/icons/";

TEST(PixbufImageDecoder, PackagingIcons) {
  const PixbufImageDecoder decoder;
  struct Case {
    std::string file;
    std::uint32_t side;
  };
  for (const Case& c :
       {Case{"32x32.png", 32}, Case{"128x128.png", 128}, Case{"128x128@2x.png", 256}}) {
    SCOPED_TRACE(c.file);
    auto from_bytes = decoder.decode(read_file(kIcons + c.file));
    ASSERT_TRUE(from_bytes.ok()) << from_bytes.message();
    EXPECT_EQ(from_bytes->width, c.side);
    EXPECT_EQ(from_bytes->height, c.side);
    EXPECT_EQ(from_bytes->rgba.size(), std::size_t{c.side} * c.side * 4);
    auto from_file = decoder.load(kIcons + c.file);
    ASSERT_TRUE(from_file.ok()) << from_file.message();
    EXPECT_EQ(from_file->rgba, from_bytes->rgba);
  }
  auto ico = decoder.load(kIcons + "icon.ico");
  ASSERT_TRUE(ico.ok()) << ico.message();
  // Its largest image, a PNG inside the icon file.
  EXPECT_EQ(ico->width, 256u);
  EXPECT_EQ(ico->height, 256u);
  EXPECT_EQ(ico->rgba.size(), std::size_t{256} * 256 * 4);
}

// The pixels that every platform's decoder gives for the fixture files.
TEST(PixbufImageDecoder, FixturesDecodeToTheExpectedPixels) {
  tavrel::testing::expect_fixture_pixels(PixbufImageDecoder());
}

TEST(PixbufImageDecoder, PngRoundTripKeepsEveryPixel) {
  // 3x2 with distinct colours and alpha values, saved as PNG by the library and read back.
  auto image = make_rgba_image({255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 255},
                               3, 2);
  ASSERT_TRUE(image.ok());
  GObjectPtr<GdkPixbuf> pixbuf = pixbuf_from_rgba(*image);
  ASSERT_TRUE(pixbuf);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
  GCharPtr owned(buffer);
  std::vector<std::uint8_t> png(buffer, buffer + size);
  auto decoded = PixbufImageDecoder().decode(png);
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->rgba, image->rgba);
}

TEST(PixbufImageDecoder, RgbWithPaddedRowsGetsOpaqueAlpha) {
  // Three RGB pixels make 9 bytes a row; GdkPixbuf pads rows to 12.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2));
  ASSERT_TRUE(pixbuf);
  ASSERT_GT(gdk_pixbuf_get_rowstride(pixbuf.get()), 9);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i)
      pixels[y * stride + i] = static_cast<guint8>(y * 9 + i);
  auto rgba = rgba_from_pixbuf(pixbuf.get());
  ASSERT_TRUE(rgba.ok()) << rgba.message();
  const std::vector<std::uint8_t> expected = {0, 1,  2,  255, 3,  4,  5,  255, 6,  7,  8,  255,
                                              9, 10, 11, 255, 12, 13, 14, 255, 15, 16, 17, 255};
  EXPECT_EQ(rgba->rgba, expected);
}

TEST(PixbufImageDecoder, Errors) {
  const PixbufImageDecoder decoder;
  EXPECT_EQ(decoder.decode({}).message(), "the image data is empty");
  auto garbage = decoder.decode(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'});
  EXPECT_EQ(garbage.message(),
            "the image format is not supported: only PNG, JPEG, GIF, BMP and ICO images are "
            "decoded");
  // A PNG cut off before its first row holds no image.
  std::vector<std::uint8_t> png = read_file(kIcons + "128x128.png");
  ASSERT_GT(png.size(), 200u);
  png.resize(40);
  EXPECT_FALSE(decoder.decode(png).ok());

  auto missing = decoder.load("/nonexistent/picture.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message().rfind("cannot read the image `/nonexistent/picture.png`: ", 0), 0u)
      << missing.message();
  auto not_an_image = decoder.load(kIcons + "CMakeLists.txt");
  ASSERT_FALSE(not_an_image.ok());
  EXPECT_EQ(
      not_an_image.message().rfind("cannot read the image `" + kIcons + "CMakeLists.txt`: ", 0), 0u)
      << not_an_image.message();
}

// The 54-byte header of an uncompressed 24-bit BMP of width x height, without its pixels.
std::vector<std::uint8_t> bmp_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out(54, 0);
  auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, 54 + width * 3 * height);
  put(10, 54);
  put(14, 40);
  put(18, width);
  put(22, height);
  out[26] = 1;   // planes
  out[28] = 24;  // bits per pixel
  return out;
}

TEST(PixbufImageDecoder, HugeImagesAreRefusedBeforeTheirPixelsExist) {
  // A few bytes announcing 30000 x 30000 pixels (3.6 GB of RGBA).
  auto huge = PixbufImageDecoder().decode(bmp_header(30000, 30000));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.message(),
            "the image is too large: 30000x30000 pixels, at most 67108864 are decoded");
  // The same header for a small image, with its rows (6 bytes of pixels padded to 8), decodes.
  std::vector<std::uint8_t> small = bmp_header(2, 2);
  small.insert(small.end(), 16, 0x40);
  auto decoded = PixbufImageDecoder().decode(small);
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  EXPECT_EQ(decoded->width, 2u);
  EXPECT_EQ(decoded->rgba,
            (std::vector<std::uint8_t>{0x40, 0x40, 0x40, 255, 0x40, 0x40, 0x40, 255, 0x40, 0x40,
                                       0x40, 255, 0x40, 0x40, 0x40, 255}));
}

TEST(PixbufImageDecoder, OnlyRegularFiles) {
  const PixbufImageDecoder decoder;
  // A pipe with no writer would block a reader for ever; a device may never end.
  GCharPtr folder(g_dir_make_tmp("families-XXXXXX", nullptr));
  ASSERT_TRUE(folder);
  const std::string fifo = std::string(folder.get()) + "/pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string(folder.get())}) {
    EXPECT_EQ(decoder.load(path).message(),
              "cannot read the image `" + path + "`: not a regular file");
  }
  unlink(fifo.c_str());
  rmdir(folder.get());
}

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values)
    out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(PixbufImageDecoder, HeadersDeclaringHugeImagesAreRefusedAtOnce) {
  // The inputs that once kept the loaders allocating for minutes: a 69-byte PNG and a 35-byte GIF
  // whose headers declare 65535 x 65535 pixels.
  std::vector<std::uint8_t> png = bytes_of(
      {0x89, 'P',  'N',  'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
       0,    0xFF, 0xFF, 0,   0,    0xFF, 0xFF, 8,    6, 0, 0, 0,  0x2A, 0x5B, 0x71, 0x29});
  png.resize(69, 0);
  const std::vector<std::uint8_t> gif =
      bytes_of({'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0,
                0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0x2C, 0,    0,    0,    0,
                0xFF, 0xFF, 0xFF, 0xFF, 0,    2,    2,    0x44, 0x01, 0,    0x3B});
  ASSERT_EQ(gif.size(), 35u);
  for (const auto& data : {png, gif}) {
    EXPECT_EQ(PixbufImageDecoder().decode(data).message(),
              "the image is too large: 65535x65535 pixels, at most 67108864 are decoded");
  }
}

// A GIF of 2 x 1 pixels with two frames: the first red and black, the second all black.
std::vector<std::uint8_t> two_frame_gif() {
  std::vector<std::uint8_t> out =
      bytes_of({'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0});
  // Each frame: a descriptor for 2 x 1, code size 2, then codes clear, the pixels, end.
  const auto frame = [&](std::initializer_list<int> data) {
    for (int b : {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2})
      out.push_back(static_cast<std::uint8_t>(b));
    out.push_back(static_cast<std::uint8_t>(data.size()));
    for (int b : data)
      out.push_back(static_cast<std::uint8_t>(b));
    out.push_back(0);
  };
  frame({0x44, 0x0A});  // clear, 0, 1, end (3-bit codes)
  frame({0x4C, 0x0A});  // clear, 1, 1, end
  out.push_back(0x3B);
  return out;
}

// A flat RGB image of one colour (0xRRGGBBAA), saved by the library as `type`.
std::vector<std::uint8_t> flat_image_as(const char* type, int width, int height, guint32 colour) {
  auto pixbuf =
      GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!pixbuf) return {};
  gdk_pixbuf_fill(pixbuf.get(), colour);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, type, nullptr, nullptr)) return {};
  GCharPtr owned(buffer);
  return std::vector<std::uint8_t>(buffer, buffer + size);
}

TEST(PixbufImageDecoder, EveryAcceptedFormatDecodes) {
  const PixbufImageDecoder decoder;
  auto gif = decoder.decode(two_frame_gif());
  ASSERT_TRUE(gif.ok()) << gif.message();
  EXPECT_EQ(gif->width, 2u);
  EXPECT_EQ(gif->height, 1u);
  EXPECT_EQ(gif->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 255}));

  // JPEG, written by the library from a flat grey image.
  auto jpeg = decoder.decode(flat_image_as("jpeg", 40, 24, 0x808080FF));
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_EQ(jpeg->width, 40u);
  EXPECT_EQ(jpeg->height, 24u);
  EXPECT_NEAR(jpeg->rgba[0], 0x80, 2);
  EXPECT_EQ(jpeg->rgba[3], 255);
}

TEST(PixbufImageDecoder, FormatsWithoutAReadableSizeAreRefusedThoughALoaderExists) {
  // A small drawing whose filters would take the vector loader seconds at 8192 x 8192.
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'>"
      "<filter id='f'><feGaussianBlur stdDeviation='400'/></filter>"
      "<rect width='8192' height='8192' filter='url(#f)'/></svg>";
  EXPECT_EQ(
      PixbufImageDecoder().decode(std::vector<std::uint8_t>(svg.begin(), svg.end())).message(),
      "vector images (SVG) are not supported: only PNG, JPEG, GIF, BMP and ICO images are "
      "decoded");
  // TIFF, which the system's loaders read, but whose size this does not.
  EXPECT_EQ(PixbufImageDecoder().decode(flat_image_as("tiff", 4, 4, 0)).message(),
            "the image format is not supported: only PNG, JPEG, GIF, BMP and ICO images are "
            "decoded");
}

TEST(PixbufImageDecoder, FilesPastTheBoundAreRefusedUnread) {
  GCharPtr folder(g_dir_make_tmp("families-XXXXXX", nullptr));
  ASSERT_TRUE(folder);
  const std::string path = std::string(folder.get()) + "/huge.png";
  // A sparse file of 1 GiB that starts as a valid small PNG.
  {
    std::ofstream out(path, std::ios::binary);
    const auto png = read_file(kIcons + "32x32.png");
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{1} << 30), 0);
  EXPECT_EQ(
      PixbufImageDecoder().load(path).message(),
      "cannot read the image `" + path +
          "`: the file holds 1073741824 bytes, more than the 67108864 an image file may hold");
  // At the bound itself the file is read (and its trailing zeros are ignored by the loader).
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxImageFileBytes)), 0);
  auto at_bound = read_image_file(path);
  ASSERT_TRUE(at_bound.ok()) << at_bound.message();
  EXPECT_EQ(at_bound->size(), kMaxImageFileBytes);
  unlink(path.c_str());
  rmdir(folder.get());
}

}  // namespace
}  // namespace tavrel::shell::gtk
