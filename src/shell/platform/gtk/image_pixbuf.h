#pragma once
// Images through GdkPixbuf: decoding for the image family, and RGBA images as pixbufs for the
// menus' icons.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/families/image_decoder.h"
#include "shell/families/image_header.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

// Decodes PNG, JPEG, GIF, BMP and ICO images with the system's GdkPixbuf loaders, once their
// headers declare at most kMaxDecodedPixels (shell/families/image_header.h). A GIF gives its
// first image.
class PixbufImageDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override;
  Result<RgbaImage> load(const std::string& path) const override;
};

// The bytes of the regular file at `path`, or why it cannot be read (an errno text, "not a
// regular file", or the file's size past kMaxImageFileBytes).
Result<std::vector<std::uint8_t>> read_image_file(const std::string& path);

// The pixels of an 8-bit RGB pixbuf, with or without alpha, as tightly packed RGBA.
Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf);
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

}  // namespace tavrel::shell::gtk
