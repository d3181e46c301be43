// Images made ready for the pdf writer once: decoded from PNG (through libpng's checked
// interface, so the writer only ever sees pixels this code decoded), split into a colour
// plane and an alpha plane, and each compressed. One prepared image can be placed in any
// number of documents, so a logo drawn on every certificate is decoded and compressed once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pdfcert {

struct PreparedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool grey = false;   // one colour channel instead of three
  std::string colour;  // zlib-compressed rows of 8-bit samples
  std::string alpha;   // zlib-compressed 8-bit alpha rows; empty when the image is opaque
};

base::Result<std::shared_ptr<const PreparedImage>> prepareImage(std::string_view png);

// prepareImage with a memory of the last few images: the same PNG bytes give the same
// prepared image without decoding or compressing again. Safe to call from several threads.
base::Result<std::shared_ptr<const PreparedImage>> preparedImage(std::string_view png);

}  // namespace pdfcert
