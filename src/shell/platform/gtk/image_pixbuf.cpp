#include "shell/platform/gtk/image_pixbuf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/families/image_header.h"

namespace tavrel::shell::gtk {

namespace {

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
  // The declared size is checked before any loader sees a byte: some allocate their pixels
  // before they report the size, and one told to scale an image down decodes it whole first.
  auto declared = read_image_header(encoded);
  if (!declared) return declared.error();
  const std::string type(loader_name(declared->format));
  GError* raw_error = nullptr;
  auto loader =
      GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type.c_str(), &raw_error));
  GErrorPtr error(raw_error);
  raw_error = nullptr;
  if (!loader) {
    return make_error("the image data cannot be decoded: no " + type +
                      " loader: " + error_text(error));
  }
  // A loader that announces another size than the header declared is stopped before its pixels
  // exist: told to make the image 0 x 0, the loaders fail instead of allocating.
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
                       gdk_pixbuf_loader_set_size(self, 0, 0);
                     }
                   }),
                   &announced);
  const std::span<const std::uint8_t> data = declared->data;
  static constexpr guchar kGifTrailer = 0x3B;
  gboolean written = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), &raw_error);
  if (written && declared->add_gif_trailer) {
    written = gdk_pixbuf_loader_write(loader.get(), &kGifTrailer, 1, &raw_error);
  }
  error.reset(raw_error);
  raw_error = nullptr;
  // Closing is needed in every case; a failed write has already said why.
  gboolean closed = gdk_pixbuf_loader_close(loader.get(), error ? nullptr : &raw_error);
  if (!error) error.reset(raw_error);
  if (announced.too_large) {
    return make_error(image_too_large_message(static_cast<std::uint64_t>(announced.width),
                                              static_cast<std::uint64_t>(announced.height),
                                              kMaxDecodedPixels));
  }
  if (!written || !closed) {
    return make_error("the image data cannot be decoded: " + error_text(error));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return make_error("the image data cannot be decoded: no image in it");
  return rgba_from_pixbuf(pixbuf);
}

Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  // Non-blocking, so that opening a pipe without a writer returns at once; only regular files
  // are read, since a device or a pipe could block the reader or never end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return make_error(g_strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info;
  if (fstat(fd, &info) != 0) return make_error(g_strerror(errno));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // The size is known before a byte is read: a huge file is refused at once.
  if (size > kMaxImageFileBytes) {
    return make_error(image_file_too_large_message(size));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return make_error(g_strerror(errno));
    if (got == 0) break;  // the file shrank while it was read
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Result<RgbaImage> PixbufImageDecoder::load(const std::string& path) const {
  auto failed = [&](const std::string& why) {
    return make_error("cannot read the image `" + path + "`: " + why);
  };
  auto bytes = read_image_file(path);
  if (!bytes) return failed(bytes.message());
  auto image = decode(*bytes);
  if (!image) return failed(image.message());
  return image;
}

}  // namespace tavrel::shell::gtk
