#pragma once
// Image files under tests/data/images with the pixels every decoder must give for them, as RGBA
// bytes in tests/data/images/expected/<file>.rgba: the same expectation for each platform's
// decoder, so that they give the same pixels for the same files. The JPEG images keep their
// colour planes at full size and at a quarter.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/families/image_decoder.h"

namespace tavrel::testing {

struct ImageFixture {
  const char* file;
  std::uint32_t width;
  std::uint32_t height;
};

inline constexpr ImageFixture kImageFixtures[] = {
    {"alpha.png", 12, 10},      // straight alpha from 255 down to 26
    {"photo-444.jpg", 24, 16},  // colour planes at full size
    {"photo-420.jpg", 24, 16},  // colour planes at half width and height
    {"rows.bmp", 24, 16},       // 24 bits a pixel, rows bottom to top
    {"two-frames.gif", 3, 2},   // the first of two frames
    {"bitmaps.ico", 32, 32},    // the larger of two bitmap images
};

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Built by appending: GCC 12 warns of the inlined copies of chained concatenations.
inline std::string image_fixture_path(const ImageFixture& fixture, const char* folder = "") {
  std::string path = TAVREL_TESTDATA_DIR;
  path.append("/images/").append(folder).append(fixture.file);
  return path;
}

inline std::vector<std::uint8_t> expected_pixels(const ImageFixture& fixture) {
  return read_bytes(image_fixture_path(fixture, "expected/").append(".rgba"));
}

// The largest difference of one channel between two images of the same size.
inline int largest_difference(const std::vector<std::uint8_t>& a,
                              const std::vector<std::uint8_t>& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    if (d > largest) largest = d;
  }
  return largest;
}

// Loads every fixture with `decoder` and compares its pixels with the expected ones; `allowed`
// gives the largest difference of a channel accepted for a file, 0 without it.
inline void expect_fixture_pixels(const shell::ImageDecoder& decoder,
                                  const std::function<int(const std::string&)>& allowed = {}) {
  for (const auto& fixture : kImageFixtures) {
    SCOPED_TRACE(fixture.file);
    const std::vector<std::uint8_t> expected = expected_pixels(fixture);
    ASSERT_EQ(expected.size(), std::size_t{fixture.width} * fixture.height * 4);
    auto image = decoder.load(image_fixture_path(fixture));
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(image->width, fixture.width);
    EXPECT_EQ(image->height, fixture.height);
    EXPECT_EQ(image->rgba.size(), expected.size());
    EXPECT_LE(largest_difference(image->rgba, expected), allowed ? allowed(fixture.file) : 0);
  }
}

}  // namespace tavrel::testing
