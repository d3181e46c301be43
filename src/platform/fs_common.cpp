/*
 * Reads, copies and creates files on top of File. copyThroughBuffer streams another File into this
 * one in 1 MiB chunks, createNumbered tries numberedName's candidates in turn until one can be
 * created exclusively, and readFile loads a whole file into a string.
 */
#include <fmt/format.h>

#include <memory>

#include "base/paths.h"
#include "base/text.h"
#include "platform/fs.h"

namespace platform {

// The result is copiedSoFar plus every byte written here. A read of zero bytes ends the copy, and
// the first read or write error is returned as it is.
base::Result<long long> File::copyThroughBuffer(File& source, long long copiedSoFar) {
  constexpr size_t kChunk = 1 << 20;
  const auto buf = std::make_unique<char[]>(kChunk);
  long long total = copiedSoFar;
  for (;;) {
    auto n = source.read(buf.get(), kChunk);
    if (!n) return n.error();
    if (*n == 0) return total;
    if (base::Error e = write(std::string_view(buf.get(), *n))) return e;
    total += static_cast<long long>(*n);
  }
}

std::string numberedName(const std::string& name, int i, size_t tailBytes) {
  // The first candidate is the bare name; later ones get "-2", "-3" and so on.
  const std::string suffix = i == 1 ? "" : fmt::format("-{}", i);
  // The name is cut so that name, suffix and tail fit kMaxNameBytes together. For example, "-12"
  // with ".pdf" leaves kMaxNameBytes minus 7 bytes, and nothing when the tail and suffix alone
  // fill it.
  const size_t room = kMaxNameBytes > tailBytes + suffix.size() ? kMaxNameBytes - tailBytes - suffix.size() : 0;
  return std::string(base::cutUTF8(name, room)) + suffix;
}

base::Result<File> createNumbered(const std::string& folder, const std::string& name, const std::string& ext,
                                  unsigned perm) {
  for (int i = 1; i <= kMaxNumberedNames; ++i) {
    auto f = File::open(base::joinPath({folder, numberedName(name, i, ext.size()) + ext}), File::Mode::kCreateExclusive,
                        perm);
    // Only an existing name moves on to the next number; success or any other error ends the
    // search at once.
    if (f || !isExistError(f.error())) return f;
  }
  return base::errorf("no free file name for {}{} in {}", name, ext, folder);
}

base::Result<std::string> readFile(const std::string& path) {
  auto f = File::open(path, File::Mode::kRead);
  if (!f) return f.error();
  std::string out;
  // Reserve the whole size up front: large documents are read into memory once.
  if (auto st = fileStatus(path); st && st->size > 0) out.reserve(static_cast<size_t>(st->size));
  char buf[1 << 16];
  for (;;) {
    auto n = f->read(buf, sizeof buf);
    if (!n) return n.error();
    // A read of zero bytes means end of file.
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace platform
