#pragma once
// An image as the image family holds it: RGBA pixels, 8 bits per channel, not premultiplied, rows
// top to bottom without padding. Immutable once made.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/command.h"

namespace tavrel::shell {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The largest width or height accepted; toolkits address rows with int-sized strides.
inline constexpr std::uint64_t kMaxImageSide = 65535;

// An image from raw pixels: each side from 1 to kMaxImageSide, and exactly width * height * 4
// bytes.
Result<RgbaImage> make_rgba_image(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                  std::uint64_t height);

// A byte array argument: a JSON array of integers from 0 to 255. Failures carry the decoding
// text of shell/args.h.
Result<std::vector<std::uint8_t>> bytes_arg(const Invocation& call, std::string_view key);

// The most pixels whose RGBA image.rgba sends: 2^21 (2048 x 1024, 8 MiB), so that the reply, up
// to four characters a byte, stays within the bound of a request (shell/request_limits.h). The
// reply's text is copied again by the engine and parsed into an array in the page, so larger
// images are refused rather than sent.
inline constexpr std::uint64_t kMaxRgbaReplyPixels = std::uint64_t{1} << 21;

// The image's pixels for the page: a binary value, which the reply writes as an array of
// integers without a JSON value per byte (shell/request_dispatch.h); an image of more than
// `max_pixels` fails.
Result<Json> rgba_json(const RgbaImage& image, std::uint64_t max_pixels = kMaxRgbaReplyPixels);

}  // namespace tavrel::shell
