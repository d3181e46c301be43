/*
 * Turns PNG bytes into a PreparedImage: decoded to RGBA, reduced to one grey or three colour
 * channels, with an alpha plane only when some pixel is not fully opaque, each plane
 * zlib-compressed. zlib is bound on first use through platform::boundOnce. preparedImage wraps
 * prepareImage with a mutex-guarded list of recently used PNGs, keyed by their full bytes.
 */
#include "pdfcert/image.h"

#include <zlib.h>

#include <list>
#include <mutex>
#include <utility>

#include "pdfcert/png.h"
#include "platform/library.h"

namespace pdfcert {

namespace {

// clang-format off
#define DZ_ZLIB_FUNCTIONS(X) \
  X(compressBound) \
  X(compress2)
// clang-format on

struct Zlib {
  DZ_ZLIB_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// zlib, bound the first time an image is prepared.
base::Result<Zlib> bindZlib() {
  Zlib zlib;
  DZ_LIBRARY_BIND_ALL(zlib, DZ_ZLIB_FUNCTIONS, DZ_LIBRARY_ZLIB);
  return zlib;
}

// Fast compression: these planes are mostly flat colour, which the fastest level already
// shrinks well; the default level costs several times the time for a few percent.
constexpr int kCompressionLevel = Z_BEST_SPEED;
// How many PNGs preparedImage keeps; the least recently used is dropped first.
constexpr size_t kRemembered = 4;

base::Result<std::string> deflatePlane(const std::string& plane) {
  auto zlib = platform::boundOnce(bindZlib);
  if (!zlib) return zlib.error();
  // compressBound gives the worst-case output size, so one compress2 call fits; the buffer is then
  // cut to the real size.
  uLongf size = (*zlib)->compressBound(static_cast<uLong>(plane.size()));
  std::string out(size, '\0');
  if ((*zlib)->compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plane.data()),
                         static_cast<uLong>(plane.size()), kCompressionLevel) != Z_OK) {
    return base::Error("compress image: zlib failed");
  }
  out.resize(size);
  return out;
}

}  // namespace

base::Result<std::shared_ptr<const PreparedImage>> prepareImage(std::string_view png) {
  auto px = decodePNG(png);
  if (!px) return px.error();
  const size_t n = static_cast<size_t>(px->width) * px->height;
  const auto* rgba = reinterpret_cast<const unsigned char*>(px->data.data());
  bool grey = true, opaque = true;
  // One pass settles both layouts: grey only if every pixel has equal red, green and blue, opaque
  // only if every alpha is 255.
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = rgba + i * 4;
    grey = grey && p[0] == p[1] && p[1] == p[2];
    opaque = opaque && p[3] == 255;
  }
  const size_t channels = grey ? 1 : 3;
  std::string colour(n * channels, '\0');
  std::string alpha(opaque ? 0 : n, '\0');
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = rgba + i * 4;
    // For a grey image only the red sample is copied, since it equals the other two.
    for (size_t c = 0; c < channels; ++c) colour[i * channels + c] = static_cast<char>(p[c]);
    if (!opaque) alpha[i] = static_cast<char>(p[3]);
  }
  auto image = std::make_shared<PreparedImage>();
  image->width = px->width;
  image->height = px->height;
  image->grey = grey;
  auto c = deflatePlane(colour);
  if (!c) return c.error();
  image->colour = std::move(*c);
  if (!opaque) {
    auto a = deflatePlane(alpha);
    if (!a) return a.error();
    image->alpha = std::move(*a);
  }
  return std::shared_ptr<const PreparedImage>(std::move(image));
}

base::Result<std::shared_ptr<const PreparedImage>> preparedImage(std::string_view png) {
  static std::mutex mu;
  static std::list<std::pair<std::string, std::shared_ptr<const PreparedImage>>> recent;  // most recent first
  {
    std::lock_guard<std::mutex> lock(mu);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
      // Matched by full byte content, not by address.
      if (it->first == png) {
        // A hit moves to the front, so it is the last to be dropped.
        recent.splice(recent.begin(), recent, it);
        return recent.front().second;
      }
    }
  }
  // Prepared outside the lock so other threads are not held up while this one decodes and
  // compresses.
  auto image = prepareImage(png);
  if (!image) return image.error();
  std::lock_guard<std::mutex> lock(mu);
  recent.emplace_front(std::string(png), *image);
  if (recent.size() > kRemembered) recent.pop_back();
  return *image;
}

}  // namespace pdfcert
