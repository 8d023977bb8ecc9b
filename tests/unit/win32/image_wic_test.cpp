// WIC decoding under Wine: the fixture files give the pixels the other platform's decoder gives,
// damaged data and files that are no images fail clearly, and decoding works from any thread.

#include "shell/platform/win32/image_wic.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "image_fixtures.h"
#include "shell/families/image_header.h"

namespace tavrel::shell::win32 {
namespace {

using tavrel::testing::read_bytes;

const std::string kIcons = std::string(TAVREL_SOURCE_DIR) + "/icons/";

TEST(WicImageDecoder, FixturesDecodeToTheExpectedPixels) {
  // Wine's JPEG library widens colour planes kept at a quarter size in its own way.
  tavrel::testing::expect_fixture_pixels(
      WicImageDecoder(), [](const std::string& file) { return file == "photo-420.jpg" ? 9 : 0; });
}

TEST(WicImageDecoder, PackagingIcons) {
  const WicImageDecoder decoder;
  struct Case {
    std::string file;
    std::uint32_t side;
  };
  for (const Case& c : {Case{"32x32.png", 32}, Case{"128x128.png", 128},
                        Case{"128x128@2x.png", 256}, Case{"icon.ico", 256}}) {
    SCOPED_TRACE(c.file);
    auto from_file = decoder.load(kIcons + c.file);
    ASSERT_TRUE(from_file.ok()) << from_file.message();
    EXPECT_EQ(from_file->width, c.side);
    EXPECT_EQ(from_file->height, c.side);
    auto from_bytes = decoder.decode(read_bytes(kIcons + c.file));
    ASSERT_TRUE(from_bytes.ok()) << from_bytes.message();
    EXPECT_EQ(from_file->rgba, from_bytes->rgba);
  }
  // The icon file's largest image is the 256-pixel PNG, the same pixels as the packaging one.
  auto ico = decoder.load(kIcons + "icon.ico");
  auto png = decoder.load(kIcons + "128x128@2x.png");
  ASSERT_TRUE(ico.ok() && png.ok());
  EXPECT_EQ(tavrel::testing::largest_difference(ico->rgba, png->rgba), 0);
}

TEST(WicImageDecoder, DamagedDataFailsClearly) {
  const WicImageDecoder decoder;
  EXPECT_EQ(decoder.decode({}).message(), "the image data is empty");
  // The family's header check runs first: a BMP header declaring 30000 x 30000 pixels.
  std::vector<std::uint8_t> bmp = read_bytes(std::string(TAVREL_TESTDATA_DIR) + "/images/rows.bmp");
  ASSERT_GT(bmp.size(), 54u);
  for (int i = 0; i < 4; ++i) {
    bmp[18 + i] = static_cast<std::uint8_t>(30000 >> (8 * i));
    bmp[22 + i] = static_cast<std::uint8_t>(30000 >> (8 * i));
  }
  EXPECT_EQ(decoder.decode(bmp).message(),
            "the image is too large: 30000x30000 pixels, at most 67108864 are decoded");
  // A PNG cut off in its pixel data, and one whose pixel data is overwritten.
  const std::vector<std::uint8_t> png = read_bytes(kIcons + "128x128.png");
  ASSERT_GT(png.size(), 400u);
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + 200);
  std::vector<std::uint8_t> overwritten = png;
  for (std::size_t i = 120; i < overwritten.size() - 20; ++i)
    overwritten[i] = static_cast<std::uint8_t>(i * 7);
  for (const auto& damaged : {cut, overwritten}) {
    auto result = decoder.decode(damaged);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message().rfind("the image data cannot be decoded: ", 0), 0u)
        << result.message();
  }
  EXPECT_EQ(
      decoder.decode(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}).message(),
      "the image format is not supported: only PNG, JPEG, GIF, BMP and ICO images are "
      "decoded");
}

TEST(WicImageDecoder, FilesThatCannotBeRead) {
  const WicImageDecoder decoder;
  const std::string missing = std::string(TAVREL_TESTDATA_DIR) + "/images/missing.png";
  auto absent = decoder.load(missing);
  ASSERT_FALSE(absent.ok());
  // The system's own text, which differs under Wine; its code does not.
  EXPECT_EQ(absent.message().rfind("cannot read the image `" + missing + "`: ", 0), 0u)
      << absent.message();
  EXPECT_NE(absent.message().find("(os error 2)"), std::string::npos) << absent.message();
  const std::string folder = std::string(TAVREL_TESTDATA_DIR) + "/images";
  for (const std::string& path : {folder, std::string("NUL")})
    EXPECT_EQ(decoder.load(path).message(),
              "cannot read the image `" + path + "`: not a regular file");
  const std::string text = kIcons + "CMakeLists.txt";
  EXPECT_EQ(decoder.load(text).message(),
            "cannot read the image `" + text +
                "`: the image format is not supported: only PNG, JPEG, GIF, BMP and ICO images "
                "are decoded");
}

TEST(WicImageDecoder, DecodesOnManyThreadsAtOnce) {
  const WicImageDecoder decoder;
  const std::vector<std::uint8_t> png = read_bytes(kIcons + "128x128.png");
  auto reference = decoder.decode(png);
  ASSERT_TRUE(reference.ok()) << reference.message();
  std::vector<std::thread> threads;
  std::vector<int> matches(6, 0);
  for (std::size_t t = 0; t < matches.size(); ++t) {
    // Some threads in a multi-threaded apartment of their own, which the decoder keeps.
    threads.emplace_back([&, t] {
      if (t % 2 == 1) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < 5; ++i) {
        auto image = decoder.decode(png);
        if (image.ok() && image->rgba == reference->rgba) ++matches[t];
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (int count : matches)
    EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace tavrel::shell::win32
