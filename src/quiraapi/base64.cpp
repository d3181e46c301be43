#include "base/error.h"
#include "platform/crypto.h"
#include "quiraapi/exchange.h"

namespace quiraapi {

namespace {

bool inAlphabet(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' || ch == '/';
}
bool isNewline(unsigned char ch) { return ch == '\r' || ch == '\n'; }

base::Error corrupt(size_t offset) { return base::errorf("illegal base64 data at input byte {}", offset); }

}  // namespace

// The checks and error offsets follow the conventional strict decoder: quanta of four,
// "=" only as the final padding, nothing but line breaks after it. The system's decoder
// then decodes the cleaned text.
base::Result<std::string> decodeBase64(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  size_t si = 0;
  int padding = 0;
  while (si < text.size() && padding == 0) {
    for (int j = 0; j < 4; ++j) {
      if (si == text.size()) {
        if (j == 0) break;
        return corrupt(si - static_cast<size_t>(j));
      }
      const auto in = static_cast<unsigned char>(text[si++]);
      if (inAlphabet(in)) {
        clean.push_back(static_cast<char>(in));
        continue;
      }
      if (isNewline(in)) {
        --j;
        continue;
      }
      if (in != '=' || j < 2) return corrupt(si - 1);
      if (j == 2) {  // a second "=" must follow, line breaks aside
        while (si < text.size() && isNewline(static_cast<unsigned char>(text[si]))) ++si;
        if (si == text.size()) return corrupt(text.size());
        if (text[si] != '=') return corrupt(si - 1);
        ++si;
      }
      while (si < text.size() && isNewline(static_cast<unsigned char>(text[si]))) ++si;
      if (si < text.size()) return corrupt(si);
      padding = 4 - j;
      clean.append(static_cast<size_t>(padding), '=');
      break;
    }
  }
  auto out = platform::base64DecodeChecked(clean);
  if (!out) return corrupt(0);
  return *out;
}

}  // namespace quiraapi
