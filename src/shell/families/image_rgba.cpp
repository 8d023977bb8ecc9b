/*
 * Checks pixel data on its way between the page and an RgbaImage. Incoming bytes are turned from a
 * JSON array into a vector by bytes_arg, and make_rgba_image accepts such a vector only if its
 * length fits the given sides. In the other direction, rgba_json turns an image into a binary
 * value, within a limit on pixels.
 */
#include "shell/families/image_rgba.h"

#include <string>
#include <utility>

#include "shell/args.h"

namespace tavrel::shell {

namespace {

std::string dimensions(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Result<RgbaImage> make_rgba_image(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                  std::uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return make_error("image width and height must be from 1 to " + std::to_string(kMaxImageSide) +
                      ", got " + dimensions(width, height));
  }
  // Both sides are at most 65535, so the product cannot overflow.
  const std::uint64_t expected = width * height * 4;
  // The length must match exactly, neither shorter nor longer: a 2 x 3 image needs 2 * 3 * 4 = 24
  // bytes.
  if (rgba.size() != expected) {
    return make_error("RGBA data of " + std::to_string(rgba.size()) + " bytes for an image of " +
                      dimensions(width, height) + ", which needs " + std::to_string(expected) +
                      " bytes (width * height * 4)");
  }
  return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::move(rgba)};
}

Result<std::vector<std::uint8_t>> bytes_arg(const Invocation& call, std::string_view key) {
  auto value = required_arg<Json>(call, key);
  if (!value) return value.error();
  auto fail = [&](const std::string& detail) {
    return make_error(invalid_args_message(key, call.command, detail));
  };
  if (!value->is_array()) return fail("invalid type: expected a sequence of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const Json& element = (*value)[i];
    // The element is compared as a 64-bit number before it is narrowed below, so 256 is refused
    // instead of becoming 0. Negative numbers and fractions already fail the unsigned test.
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
      return fail("invalid value at index " + std::to_string(i) + ": " + element.dump() +
                  ", expected an integer from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

Result<Json> rgba_json(const RgbaImage& image, std::uint64_t max_pixels) {
  // One side is widened first so that the product is computed in 64 bits. An image of exactly
  // max_pixels still passes.
  if (std::uint64_t{image.width} * image.height > max_pixels) {
    return make_error("the image is too large to send: " + dimensions(image.width, image.height) +
                      " pixels, at most " + std::to_string(max_pixels) + " are sent");
  }
  return Json::binary(image.rgba);
}

}  // namespace tavrel::shell
