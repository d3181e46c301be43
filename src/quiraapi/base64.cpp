#include <openssl/evp.h>

#include "base/error.h"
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
// "=" only as the final padding, nothing but line breaks after it. OpenSSL then decodes
// the cleaned text.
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
  std::string out(clean.size() / 4 * 3, '\0');
  if (clean.empty()) return out;
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return corrupt(0);
  out.resize(static_cast<size_t>(n) - static_cast<size_t>(padding));
  return out;
}

}  // namespace quiraapi
