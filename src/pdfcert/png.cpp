#include "pdfcert/png.h"

#include <png.h>

#include <cstring>

namespace pdfcert {

namespace {

struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

base::Error pngError(const char* op, const png_image& image) {
  return base::Error(std::string("png ") + op + ": " + image.message);
}

}  // namespace

base::Result<std::string> encodePNG(const Pixels& in) {
  if (in.channels != 1 && in.channels != 4) return base::Error("png encode: unsupported channel count");
  if (in.data.size() != static_cast<size_t>(in.width) * in.height * static_cast<size_t>(in.channels)) {
    return base::Error("png encode: pixel data does not match the image size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = in.width;
  image.height = in.height;
  image.format = in.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  ImageGuard guard{&image};
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, in.data.data(), 0, nullptr)) {
    return pngError("encode", image);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, in.data.data(), 0, nullptr)) {
    return pngError("encode", image);
  }
  out.resize(size);
  return out;
}

base::Result<Pixels> decodePNG(std::string_view png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return pngError("decode", image);
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kMaxImagePixels) {
    return base::Error("png decode: image too large");
  }
  image.format = PNG_FORMAT_RGBA;
  Pixels out;
  out.width = image.width;
  out.height = image.height;
  out.channels = 4;
  out.data.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr)) return pngError("decode", image);
  return out;
}

}  // namespace pdfcert
