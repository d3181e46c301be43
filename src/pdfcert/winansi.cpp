/*
 * Converts UTF-8 text to single Windows-1252 bytes: each decoded code point is mapped directly
 * where the code page has it, otherwise through its compatibility decomposition, with "?" as the
 * last resort.
 */
#include "pdfcert/winansi.h"

#include "base/text.h"
#include "base/unicode.h"

namespace pdfcert {

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 where the code page leaves the byte undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// The byte for a code point, or 0 when Windows-1252 has none.
unsigned char encode(char32_t cp) {
  // Only these three controls pass through; every other C0 control falls to 0 and so to "?".
  if (cp == '\t' || cp == '\n' || cp == '\r') return static_cast<unsigned char>(cp);
  if (cp >= 0x20 && cp < 0x7F) return static_cast<unsigned char>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<unsigned char>(cp);
  for (int i = 0; i < 32; ++i) {
    // The zero check keeps an undefined slot from matching; the byte is the slot's index plus
    // 0x80, so slot 3 gives 0x83.
    if (kHighControls[i] != 0 && kHighControls[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

// The representable, non-mark characters of cp's compatibility decomposition.
std::string decomposed(char32_t cp) {
  std::string out;
  for (const char32_t c : base::unicode::compatibilityDecomposition(cp)) {
    if (base::unicode::category(c) == base::unicode::Category::kMn) continue;
    // Requiring b >= 0x20 drops tab, line feed and carriage return, so a decomposition never adds
    // control bytes.
    if (const unsigned char b = encode(c); b != 0 && b >= 0x20) out.push_back(static_cast<char>(b));
  }
  return out;
}

}  // namespace

std::string toWinAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const base::Rune r = base::decodeRune(utf8, i);
    // The decoder's length is consumed even for an invalid sequence, which then yields a single
    // "?".
    i += static_cast<size_t>(r.len);
    if (!r.valid) {
      out.push_back('?');
      continue;
    }
    if (const unsigned char b = encode(r.cp); b != 0) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // Below 0xA0 no decomposition is tried, so C0 and C1 controls and 0x7F all become "?".
    const std::string d = r.cp >= 0xA0 ? decomposed(r.cp) : "";
    out += d.empty() ? "?" : d;
  }
  return out;
}

}  // namespace pdfcert
