#pragma once
// Turning encoded images (PNG, JPEG, ICO, ... whatever the system's image loaders read) into RGBA
// pixels. The platform backend hands one to the core with its services (shell/platform/services.h);
// it is safe to use from any thread.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "shell/families/image_rgba.h"

namespace tavrel::shell {

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  virtual Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const = 0;
  // Reads and decodes the file at an absolute path.
  virtual Result<RgbaImage> load(const std::string& path) const = 0;
};

}  // namespace tavrel::shell
