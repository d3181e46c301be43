/*
 * Answers the unicode.h queries directly from ICU. category casts u_charType's result, which holds
 * only because Category is numbered in UCharCategory's order.
 */
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include "base/unicode.h"

namespace base::unicode {

Category category(char32_t cp) { return static_cast<Category>(u_charType(static_cast<UChar32>(cp))); }

char32_t simpleLower(char32_t cp) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))); }

char32_t simpleUpper(char32_t cp) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp))); }

std::u32string compatibilityDecomposition(char32_t cp) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) return {};
  UChar buf[32];
  const int32_t n = unorm2_getDecomposition(nfkd, static_cast<UChar32>(cp), buf, 32, &status);
  // A zero or negative n means no decomposition, and a mapping longer than 32 UTF-16 units fails
  // on the buffer; both give the empty text.
  if (U_FAILURE(status) || n <= 0) return {};
  std::u32string out;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    // U16_NEXT joins a surrogate pair back into one code point.
    U16_NEXT(buf, i, n, c);
    out += static_cast<char32_t>(c);
  }
  return out;
}

}  // namespace base::unicode
