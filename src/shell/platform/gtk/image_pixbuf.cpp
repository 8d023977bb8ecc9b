#include "shell/platform/gtk/image_pixbuf.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/families/image_ico.h"

namespace tavrel::shell::gtk {

namespace {

// Decoded images are held as RGBA: 2^26 pixels (8192 x 8192) take 256 MiB.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 26;

// Image files are read whole into memory; larger ones are refused.
constexpr std::uint64_t kMaxImageFileSize = std::uint64_t{1} << 30;

std::string error_text(const GErrorPtr& error) {
  return error ? error->message : "unknown error";
}

}  // namespace

Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return make_error("the image is not an 8-bit RGB image");
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (width <= 0 || height <= 0 || channels != (alpha ? 4 : 3)) {
    return make_error("the image has an unexpected pixel layout");
  }
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, out += 4) {
      const guint8* pixel = row + static_cast<std::size_t>(x) * channels;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out[3] = alpha ? pixel[3] : 255;
    }
  }
  return make_rgba_image(std::move(rgba), static_cast<std::uint64_t>(width),
                         static_cast<std::uint64_t>(height));
}

GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width) * 4));
}

Result<RgbaImage> PixbufImageDecoder::decode(std::span<const std::uint8_t> encoded) const {
  if (encoded.empty()) return make_error("the image data is empty");
  // GdkPixbuf's icon loader refuses PNG-compressed images, the usual form of large icons.
  if (auto png = largest_png_in_ico(encoded)) encoded = *png;
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  // A few bytes can announce an image of gigabytes; such an image is refused before its pixels
  // are allocated (the loader is told to make it tiny instead).
  struct Announced {
    int width = 0;
    int height = 0;
    bool too_large = false;
  } announced;
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     auto* seen = static_cast<Announced*>(data);
                     seen->width = width;
                     seen->height = height;
                     if (width > 0 && height > 0 &&
                         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                             kMaxDecodedPixels) {
                       seen->too_large = true;
                       gdk_pixbuf_loader_set_size(self, 1, 1);
                     }
                   }),
                   &announced);
  GError* raw_error = nullptr;
  gboolean written =
      gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), &raw_error);
  GErrorPtr error(raw_error);
  raw_error = nullptr;
  // Closing is needed in every case; a failed write has already said why.
  gboolean closed = gdk_pixbuf_loader_close(loader.get(), error ? nullptr : &raw_error);
  if (!error) error.reset(raw_error);
  if (announced.too_large) {
    return make_error("the image is too large: " + std::to_string(announced.width) + "x" +
                      std::to_string(announced.height) + " pixels, at most " +
                      std::to_string(kMaxDecodedPixels) + " are decoded");
  }
  if (!written || !closed) {
    return make_error("the image data cannot be decoded: " + error_text(error));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return make_error("the image data cannot be decoded: no image in it");
  return rgba_from_pixbuf(pixbuf);
}

Result<RgbaImage> PixbufImageDecoder::load(const std::string& path) const {
  // Reading a device or a pipe could block the program or never end.
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) {
    return make_error("cannot read the image `" + path + "`: " + g_strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return make_error("cannot read the image `" + path + "`: not a regular file");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileSize) {
    return make_error("cannot read the image `" + path + "`: the file is larger than " +
                      std::to_string(kMaxImageFileSize / (1024 * 1024)) + " MiB");
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  const bool read = g_file_get_contents(path.c_str(), &contents, &length, &raw_error);
  GCharPtr owned(contents);
  GErrorPtr error(raw_error);
  if (!read) return make_error("cannot read the image `" + path + "`: " + error_text(error));
  auto bytes = reinterpret_cast<const std::uint8_t*>(contents);
  auto image = decode(std::span<const std::uint8_t>(bytes, length));
  if (!image) return make_error("cannot read the image `" + path + "`: " + image.message());
  return image;
}

}  // namespace tavrel::shell::gtk
