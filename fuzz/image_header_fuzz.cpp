// Input: the bytes of a supposed encoded image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/families/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel::shell;
  const std::span<const std::uint8_t> input(data, size);
  // A small bound as well as the real one, so that the refusal path is reached often.
  for (const std::uint64_t max_pixels : {std::uint64_t{64}, kMaxDecodedPixels}) {
    const auto image = read_image_header(input, max_pixels);
    if (!image) {
      if (image.message().empty()) std::abort();
      continue;
    }
    // What is accepted declares at most the bound, and what the loader gets lies in the input.
    if (image->width * image->height > max_pixels) std::abort();
    const std::uint8_t* begin = image->data.data();
    if (image->data.empty() || begin < data || begin - data > static_cast<std::ptrdiff_t>(size) ||
        image->data.size() > size - static_cast<std::size_t>(begin - data)) {
      std::abort();
    }
    if (image->add_gif_trailer != (image->format == ImageFormat::Gif)) std::abort();
    if (loader_name(image->format).empty()) std::abort();
  }
  return 0;
}
