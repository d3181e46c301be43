// The tables the Windows build carries answer exactly as ICU does, for every code point.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include "base/unicode.h"

namespace {

namespace uc = base::unicode;

std::u32string icuDecomposition(char32_t cp) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  UChar buf[32];
  const int32_t n = unorm2_getDecomposition(nfkd, static_cast<UChar32>(cp), buf, 32, &status);
  std::u32string out;
  for (int32_t i = 0; U_SUCCESS(status) && i < n;) {
    UChar32 c;
    U16_NEXT(buf, i, n, c);
    out += static_cast<char32_t>(c);
  }
  return out;
}

TEST(UnicodeTables, EveryCodePointAsICU) {
  int mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 10; ++cp) {
    const auto c = static_cast<UChar32>(cp);
    const bool same = static_cast<int>(uc::category(cp)) == u_charType(c) &&
                      uc::simpleLower(cp) == static_cast<char32_t>(u_tolower(c)) &&
                      uc::simpleUpper(cp) == static_cast<char32_t>(u_toupper(c)) &&
                      uc::compatibilityDecomposition(cp) == icuDecomposition(cp);
    if (!same) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " differs from ICU";
      ++mismatches;
    }
  }
}

TEST(UnicodeTables, KnownAnswers) {
  EXPECT_EQ(uc::category(U'A'), uc::Category::kLu);
  EXPECT_EQ(uc::category(U'\u0301'), uc::Category::kMn);
  EXPECT_EQ(uc::category(0x10FFFF), uc::Category::kCn);
  EXPECT_EQ(uc::category(0x110000), uc::Category::kCn);
  EXPECT_EQ(uc::simpleLower(U'\u00C9'), U'\u00E9');
  EXPECT_EQ(uc::simpleUpper(U'\u00DF'), U'\u00DF');  // no single-code-point upper case
  EXPECT_EQ(uc::compatibilityDecomposition(U'\uFB01'), U"fi");
  EXPECT_EQ(uc::compatibilityDecomposition(U'\uD55C'), U"\u1112\u1161\u11AB");  // a Hangul syllable
  EXPECT_EQ(uc::compatibilityDecomposition(U'a'), U"");
}

}  // namespace
