#include "shell/platform/win32/image_wic.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/system/system.h"
#include "base/system/wide_text.h"
#include "shell/families/image_header.h"

namespace tavrel::shell::win32 {

namespace {

// An owned COM interface pointer.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return code;
}

Error failed(const char* step, HRESULT result) {
  return make_error(std::string("the image data cannot be decoded: ") + step + " failed (" +
                    hresult_text(result) + ")");
}

// Apartment-threaded, as the other COM users of this program initialise their threads; a thread
// already initialised keeps its mode, and none is uninitialised, so objects of other callers on
// the thread stay valid.
void ensure_com() {
  thread_local const bool initialised = [] {
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    return true;
  }();
  (void)initialised;
}

// The frame that the GTK loaders take: the first, except in icon files, the largest (the first
// of equal ones).
Result<UINT> chosen_frame(IWICBitmapDecoder& decoder, bool largest) {
  UINT count = 0;
  HRESULT result = decoder.GetFrameCount(&count);
  if (FAILED(result)) return failed("counting the frames", result);
  if (count == 0) return make_error("the image data cannot be decoded: no image in it");
  if (!largest) return UINT{0};
  UINT best = 0;
  std::uint64_t best_area = 0;
  for (UINT i = 0; i < count; ++i) {
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder.GetFrame(i, frame.out()))) continue;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(frame->GetSize(&width, &height))) continue;
    const std::uint64_t area = std::uint64_t{width} * height;
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  return best;
}

}  // namespace

Result<RgbaImage> WicImageDecoder::decode(std::span<const std::uint8_t> encoded) const {
  auto declared = read_image_header(encoded);
  if (!declared) return declared.error();
  std::vector<std::uint8_t> with_trailer;
  std::span<const std::uint8_t> data = declared->data;
  if (declared->add_gif_trailer) {
    with_trailer.assign(data.begin(), data.end());
    with_trailer.push_back(0x3B);
    data = with_trailer;
  }
  if (data.size() > MAXDWORD) return make_error("the image data cannot be decoded: too large");

  ensure_com();
  Com<IWICImagingFactory> factory;
  HRESULT result =
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
  if (FAILED(result)) return failed("creating the imaging factory", result);
  Com<IWICStream> stream;
  result = factory->CreateStream(stream.out());
  if (FAILED(result)) return failed("creating a stream", result);
  // The stream only reads the bytes, which outlive it.
  result =
      stream->InitializeFromMemory(const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  if (FAILED(result)) return failed("reading the data", result);
  Com<IWICBitmapDecoder> decoder;
  result = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                            decoder.out());
  if (FAILED(result)) return failed("finding a decoder", result);
  // A PNG inside an icon file comes here on its own; a whole icon file holds bitmaps.
  auto index = chosen_frame(*decoder.get(), declared->format == ImageFormat::Ico &&
                                                declared->data.size() == encoded.size());
  if (!index) return index.error();
  Com<IWICBitmapFrameDecode> frame;
  result = decoder->GetFrame(*index, frame.out());
  if (FAILED(result)) return failed("reading the frame", result);
  UINT width = 0;
  UINT height = 0;
  result = frame->GetSize(&width, &height);
  if (FAILED(result)) return failed("reading the size", result);
  // The decoder's own size is checked again before any pixel is made: it may differ from what
  // the header declared.
  if (std::uint64_t{width} * height > kMaxDecodedPixels) {
    return make_error(image_too_large_message(width, height, kMaxDecodedPixels));
  }
  if (width == 0 || height == 0) return make_error("the image data cannot be decoded: no pixels");
  Com<IWICBitmapSource> converted;
  result = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.out());
  if (FAILED(result)) return failed("converting the pixels", result);
  const std::size_t stride = std::size_t{width} * 4;
  std::vector<std::uint8_t> pixels(stride * height);
  if (pixels.size() > MAXUINT) return make_error("the image data cannot be decoded: too large");
  result = converted->CopyPixels(nullptr, static_cast<UINT>(stride),
                                 static_cast<UINT>(pixels.size()), pixels.data());
  if (FAILED(result)) return failed("decoding the pixels", result);
  // 32bppBGRA is straight alpha; the family's images are RGBA.
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    std::swap(pixels[i], pixels[i + 2]);
  return make_rgba_image(std::move(pixels), width, height);
}

Result<RgbaImage> WicImageDecoder::load(const std::string& path) const {
  auto fail = [&](const std::string& why) {
    return make_error("cannot read the image `" + path + "`: " + why);
  };
  const std::wstring wide = system::widen(path);
  if (wide.find(L'\0') != std::wstring::npos) return fail("the path holds a NUL character");
  // Shared for reading and writing, as other programs may hold the file open; a folder opens
  // too, to be refused below like other files that are no regular ones.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail(system::describe_error(static_cast<system::ErrorCode>(GetLastError())));
  }
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{file};
  // Pipes, consoles and devices could block the reader or never end.
  if (GetFileType(file) != FILE_TYPE_DISK) return fail("not a regular file");
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    return fail(system::describe_error(static_cast<system::ErrorCode>(GetLastError())));
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail("not a regular file");
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // The size is known before a byte is read: a huge file is refused at once.
  if (size > kMaxImageFileBytes) {
    return fail(image_file_too_large_message(size));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(bytes.size() - filled), &got,
                  nullptr)) {
      return fail(system::describe_error(static_cast<system::ErrorCode>(GetLastError())));
    }
    if (got == 0) break;  // the file shrank while it was read
    filled += got;
  }
  bytes.resize(filled);
  auto image = decode(bytes);
  if (!image) return fail(image.message());
  return image;
}

}  // namespace tavrel::shell::win32
