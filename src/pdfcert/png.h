// PNG images in memory through libpng's checked interface: the pdf writer only ever sees
// pixels that this code decoded, whatever file they came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pdfcert {

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;  // 1: grey; 4: red, green, blue, alpha (not premultiplied)
  std::string data;  // rows top to bottom, no padding
};

// Larger images are refused rather than decoded (a logo needs far fewer pixels).
inline constexpr std::uint64_t kMaxImagePixels = 4096ull * 4096ull;

base::Result<std::string> encodePNG(const Pixels& image);
// Any valid PNG, converted to 8-bit RGBA.
base::Result<Pixels> decodePNG(std::string_view png);

}  // namespace pdfcert
