#include "icons/default_icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace tavrel::icons {
namespace {

struct Image {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<unsigned char>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// The first directory entry of the icon file, decoded with libpng to straight RGBA.
Image first_ico_image(const std::vector<unsigned char>& ico) {
  Image image;
  if (ico.size() < 22 || ico[2] != 1 || ico[3] != 0) {
    ADD_FAILURE() << "not an icon file";
    return image;
  }
  const std::uint32_t size = le32(ico, 6 + 8), offset = le32(ico, 6 + 12);
  if (offset + static_cast<std::uint64_t>(size) > ico.size()) {
    ADD_FAILURE() << "first image lies beyond the end of the file";
    return image;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, ico.data() + offset, size)) {
    ADD_FAILURE() << "libpng: " << png.message;
    return image;
  }
  png.format = PNG_FORMAT_RGBA;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << png.message;
    image.rgba.clear();
    return image;
  }
  image.width = png.width;
  image.height = png.height;
  return image;
}

TEST(DefaultIcon, Is32By32Rgba) {
  EXPECT_EQ(kDefaultIconWidth, 32);
  EXPECT_EQ(kDefaultIconHeight, 32);
  EXPECT_EQ(sizeof kDefaultIconRgba, 4096u);
}

TEST(DefaultIcon, EqualsTheFirstImageOfTheIconFile) {
  const Image image = first_ico_image(read_file(TAVREL_SOURCE_DIR "/icons/icon.ico"));
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 32u);
  ASSERT_EQ(image.rgba.size(), sizeof kDefaultIconRgba);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    if (image.rgba[i] != kDefaultIconRgba[i]) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

TEST(DefaultIcon, IsNotBlank) {
  std::set<std::uint32_t> colours;
  std::size_t opaque = 0, transparent = 0;
  for (std::size_t i = 0; i < sizeof kDefaultIconRgba; i += 4) {
    const unsigned char* p = kDefaultIconRgba + i;
    if (p[3] == 255) ++opaque;
    if (p[3] == 0) ++transparent;
    colours.insert(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
  }
  // A drawing on a badge: mostly opaque, transparent corners, and more than a flat fill.
  EXPECT_GT(opaque, 32u * 32u / 2);
  EXPECT_GT(transparent, 0u);
  EXPECT_GT(colours.size(), 8u);
}

// Rows run from top to bottom and pixels are not premultiplied: the corner is transparent,
// the badge's top edge is lighter blue than its bottom edge.
TEST(DefaultIcon, RowsRunTopToBottom) {
  const auto pixel = [](int x, int y) {
    return kDefaultIconRgba + (y * kDefaultIconWidth + x) * 4;
  };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  const unsigned char* top = pixel(16, 2);
  const unsigned char* bottom = pixel(16, 29);
  ASSERT_EQ(top[3], 255);
  ASSERT_EQ(bottom[3], 255);
  EXPECT_GT(top[0] + top[1], bottom[0] + bottom[1]);
}

}  // namespace
}  // namespace tavrel::icons
