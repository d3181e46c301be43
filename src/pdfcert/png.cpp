/*
 * Encodes grey or RGBA pixels to PNG through libpng's write interface and decodes any PNG to 8-bit
 * RGBA through its png_image interface, both bound on first use. While encoding, a string handed
 * to libpng as the error pointer collects the message: onPNGError fills it and jumps back to the
 * setjmp in encodePNG. appendPNG gathers the output into the string set as the io pointer.
 * ImageGuard frees the decoder's png_image on every return.
 */
#include "pdfcert/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/library.h"

namespace pdfcert {

namespace {

// clang-format off
#define DZ_PNG_FUNCTIONS(X) \
  X(png_create_write_struct) \
  X(png_create_info_struct) \
  X(png_destroy_write_struct) \
  X(png_set_longjmp_fn) \
  X(png_longjmp) \
  X(png_get_error_ptr) \
  X(png_get_io_ptr) \
  X(png_set_write_fn) \
  X(png_set_IHDR) \
  X(png_set_rows) \
  X(png_write_png) \
  X(png_image_begin_read_from_memory) \
  X(png_image_finish_read) \
  X(png_image_free)
// clang-format on

struct Png {
  DZ_PNG_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// libpng, bound the first time an image is encoded or decoded.
base::Result<Png> bindPng() {
  Png png;
  DZ_LIBRARY_BIND_ALL(png, DZ_PNG_FUNCTIONS, DZ_LIBRARY_PNG);
  return png;
}

// The bound library, for the callbacks of an encoding under way.
const Png& boundPng() { return **platform::boundOnce(bindPng); }

struct ImageGuard {
  const Png& lib;
  png_image* image;
  // Runs on every return from decodePNG, the early error returns included.
  ~ImageGuard() { lib.png_image_free(image); }
};

void onPNGError(png_structp png, png_const_charp msg) {
  *static_cast<std::string*>(boundPng().png_get_error_ptr(png)) = std::string("png encode: ") + msg;
  boundPng().png_longjmp(png, 1);
}

void appendPNG(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(boundPng().png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

base::Error pngError(const char* op, const png_image& image) {
  return base::Error(std::string("png ") + op + ": " + image.message);
}

}  // namespace

base::Result<std::string> encodePNG(const Pixels& in) {
  // Only grey (1) and RGBA (4) are accepted, the two colour types written below.
  if (in.channels != 1 && in.channels != 4) return base::Error("png encode: unsupported channel count");
  const size_t stride = static_cast<size_t>(in.width) * static_cast<size_t>(in.channels);
  // Rows carry no padding: a 3x2 RGBA image needs exactly 3 × 4 × 2 = 24 bytes.
  if (in.width == 0 || in.height == 0 || in.data.size() != stride * in.height) {
    return base::Error("png encode: pixel data does not match the image size");
  }
  // Black-and-white grey (a QR code) is written one bit per pixel: an eighth of the data
  // to compress, which is where the time goes.
  const bool bilevel = in.channels == 1 && std::all_of(in.data.begin(), in.data.end(), [](char c) {
                         return c == '\0' || c == static_cast<char>(0xFF);
                       });
  std::vector<std::string> rows(in.height);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const char* src = in.data.data() + y * stride;
    if (!bilevel) {
      rows[y].assign(src, stride);
      continue;
    }
    // Bits pack from the most significant end: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. A set bit
    // is white (grey 0xFF); black pixels stay 0.
    rows[y].assign((in.width + 7) / 8, '\0');
    for (std::uint32_t x = 0; x < in.width; ++x) {
      if (src[x] != '\0') rows[y][x / 8] = static_cast<char>(rows[y][x / 8] | (0x80 >> (x % 8)));
    }
  }
  std::vector<png_bytep> rowPointers;
  // The pointers stay valid because rows is not resized after this.
  for (std::string& r : rows) rowPointers.push_back(reinterpret_cast<png_bytep>(r.data()));

  auto library = platform::boundOnce(bindPng);
  if (!library) return library.error();
  const Png& lib = **library;
  std::string out;
  std::string message = "png encode: failed";
  png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, onPNGError, nullptr);
  png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
  if (!info) {
    // Also frees a write struct whose info struct could not be made; png may be null here.
    lib.png_destroy_write_struct(&png, nullptr);
    return base::Error("png encode: out of memory");
  }
  // libpng jumps here on any later error. png and info are not reassigned after setjmp, so they
  // are still valid for freeing.
  if (setjmp(*lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {  // png_jmpbuf
    lib.png_destroy_write_struct(&png, &info);
    return base::Error(message);
  }
  lib.png_set_write_fn(png, &out, appendPNG, nullptr);
  // Bit depth 1 for packed bilevel rows, else 8 bits per sample.
  lib.png_set_IHDR(png, info, in.width, in.height, bilevel ? 1 : 8,
                   in.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.png_set_rows(png, info, rowPointers.data());
  lib.png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  lib.png_destroy_write_struct(&png, &info);
  return out;
}

base::Result<Pixels> decodePNG(std::string_view png) {
  auto library = platform::boundOnce(bindPng);
  if (!library) return library.error();
  const Png& lib = **library;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{lib, &image};
  if (!lib.png_image_begin_read_from_memory(&image, png.data(), png.size())) return pngError("decode", image);
  // The size comes from the header, checked before any pixel buffer is allocated; the 64-bit
  // product of two 32-bit sides cannot overflow.
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kMaxImagePixels) {
    return base::Error("png decode: image too large");
  }
  // Requesting RGBA makes libpng convert palette, grey or 16-bit input to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  Pixels out;
  out.width = image.width;
  out.height = image.height;
  out.channels = 4;
  out.data.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for packed rows, matching the buffer sized from the format set above.
  if (!lib.png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr)) return pngError("decode", image);
  return out;
}

}  // namespace pdfcert
