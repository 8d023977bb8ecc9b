#pragma once
// Decoding images with the Windows Imaging Component, for the image family.

#include <cstdint>
#include <span>
#include <string>

#include "shell/families/image_decoder.h"

namespace tavrel::shell::win32 {

// Safe from any thread: each call initialises COM on its thread when needed and makes its own
// objects. The family's header checks (shell/families/image_header.h) run before WIC sees a byte.
class WicImageDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override;
  Result<RgbaImage> load(const std::string& path) const override;
};

}  // namespace tavrel::shell::win32
