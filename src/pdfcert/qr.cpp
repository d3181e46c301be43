#include "pdfcert/qr.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "pdfcert/png.h"
#include "platform/library.h"

namespace pdfcert {

namespace {

constexpr int kQuietZone = 4;  // modules

// clang-format off
#define DZ_QRENCODE_FUNCTIONS(X) \
  X(QRcode_encodeData) \
  X(QRcode_free)
// clang-format on

struct Qrencode {
  DZ_QRENCODE_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// libqrencode, bound the first time a code is drawn.
base::Result<Qrencode> bindQrencode() {
  Qrencode qrencode;
  DZ_LIBRARY_BIND_ALL(qrencode, DZ_QRENCODE_FUNCTIONS, DZ_LIBRARY_QRENCODE);
  return qrencode;
}

}  // namespace

base::Result<std::string> qrPNG(const std::string& text) {
  auto library = platform::boundOnce(bindQrencode);
  if (!library) return library.error();
  // The byte form takes an explicit length, so no byte of the text is lost or cut.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      (*library)->QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                    0, QR_ECLEVEL_M),
      (*library)->QRcode_free);
  if (!code) return base::Error(std::string("qr encode: ") + std::strerror(errno));
  const int modules = code->width + 2 * kQuietZone;
  Pixels img;
  img.width = img.height = kQRImageSize;
  img.channels = 1;
  img.data.assign(static_cast<size_t>(kQRImageSize) * kQRImageSize, static_cast<char>(0xFF));
  for (int y = 0; y < kQRImageSize; ++y) {
    const int my = y * modules / kQRImageSize - kQuietZone;
    if (my < 0 || my >= code->width) continue;
    for (int x = 0; x < kQRImageSize; ++x) {
      const int mx = x * modules / kQRImageSize - kQuietZone;
      if (mx < 0 || mx >= code->width) continue;
      if (code->data[my * code->width + mx] & 1) img.data[static_cast<size_t>(y) * kQRImageSize + x] = 0;
    }
  }
  return encodePNG(img);
}

}  // namespace pdfcert
