// The certificate's QR code.
#pragma once

#include <string>

#include "base/result.h"

namespace pdfcert {

inline constexpr int kQRImageSize = 280;  // pixels, square

// `text` as a QR symbol with error correction level M: a kQRImageSize-square grey PNG,
// black modules on white, the symbol and a quiet zone of four modules filling the image.
base::Result<std::string> qrPNG(const std::string& text);

}  // namespace pdfcert
