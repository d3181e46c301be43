/*
 * Reads a file's first 8 bytes to tell a PDF by its header and to render those bytes as short text
 * for the logs.
 */
#include "printer/sniff.h"

#include <string_view>

#include "base/text.h"
#include "platform/fs.h"

namespace printer {

namespace {

constexpr size_t kHeadBytes = 8;

// Up to kHeadBytes from the file's start, however the reads come.
std::string head(const std::string& path) {
  auto f = platform::File::open(path, platform::File::Mode::kRead);
  if (!f) return "";
  char buf[kHeadBytes];
  size_t got = 0;
  // Loops because a read may return fewer bytes than asked; an error or end of file stops with
  // what arrived.
  while (got < sizeof buf) {
    auto n = f->read(buf + got, sizeof buf - got);
    if (!n || *n == 0) break;
    got += *n;
  }
  (void)f->close();
  return std::string(buf, got);
}

}  // namespace

bool isPDF(const std::string& path) { return base::hasPrefix(head(path), "%PDF-"); }

std::string sniff(const std::string& path) {
  const std::string got = head(path);
  std::string out;
  for (size_t i = 0; i < got.size();) {
    const base::Rune r = base::decodeRune(got, i);
    // Each decoded character, one byte or several, becomes exactly one output character.
    out += (r.valid && r.cp >= 32 && r.cp <= 126) ? static_cast<char>(r.cp) : '.';
    i += static_cast<size_t>(r.len);
  }
  return out;
}

}  // namespace printer
