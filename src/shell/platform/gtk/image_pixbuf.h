#pragma once
// Images through GdkPixbuf: decoding for the image family, and RGBA images as pixbufs for the
// menus' icons.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/families/image_decoder.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

// Decodes with the system's GdkPixbuf loaders (PNG, JPEG, ICO, BMP, GIF, ... as installed).
class PixbufImageDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override;
  Result<RgbaImage> load(const std::string& path) const override;
};

// The pixels of an 8-bit RGB pixbuf, with or without alpha, as tightly packed RGBA.
Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf);
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

}  // namespace tavrel::shell::gtk
