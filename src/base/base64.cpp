/*
 * Checks standard padded Base64 text one four-character quantum at a time. Alphabet characters and
 * padding are copied into a cleaned string, line breaks are skipped, and the first byte that
 * breaks the rule becomes the error offset. Nothing is decoded here.
 */
#include "base/base64.h"

#include "base/error.h"

namespace base {

namespace {

bool inAlphabet(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' || ch == '/';
}
bool isNewline(unsigned char ch) { return ch == '\r' || ch == '\n'; }

Error corrupt(size_t offset) { return errorf("illegal base64 data at input byte {}", offset); }

}  // namespace

// The checks and error offsets follow the conventional strict decoder.
Result<std::string> checkBase64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  size_t si = 0;
  int padding = 0;
  // The outer loop stops once padding is seen, since only line breaks may follow it.
  while (si < text.size() && padding == 0) {
    for (int j = 0; j < 4; ++j) {
      if (si == text.size()) {
        if (j == 0) break;
        // Input ending inside a quantum is reported at the quantum's start when it has no line
        // breaks; "QUJ" fails at byte 0.
        return corrupt(si - static_cast<size_t>(j));
      }
      const auto in = static_cast<unsigned char>(text[si++]);
      if (inAlphabet(in)) {
        clean.push_back(static_cast<char>(in));
        continue;
      }
      if (isNewline(in)) {
        // Undoing the step keeps a line break from counting toward the quantum's four characters.
        --j;
        continue;
      }
      // "=" is allowed only as a quantum's third or fourth character; "Q===" fails at byte 1.
      if (in != '=' || j < 2) return corrupt(si - 1);
      if (j == 2) {  // a second "=" must follow, line breaks aside
        while (si < text.size() && isNewline(static_cast<unsigned char>(text[si]))) ++si;
        if (si == text.size()) return corrupt(text.size());
        if (text[si] != '=') return corrupt(si - 1);
        ++si;
      }
      while (si < text.size() && isNewline(static_cast<unsigned char>(text[si]))) ++si;
      // Anything other than line breaks after the padding is an error at its own offset.
      if (si < text.size()) return corrupt(si);
      // A first "=" at position 2 gives two padding characters, at position 3 one; "QQ==" gives 2.
      padding = 4 - j;
      clean.append(static_cast<size_t>(padding), '=');
      break;
    }
  }
  return clean;
}

}  // namespace base
