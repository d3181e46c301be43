// The Unicode character properties the program needs: general categories, simple case
// mappings and compatibility decompositions, from tables generated at build time from the
// build machine's ICU (tests/unicode_tables compares them with ICU on every code point).
// Both builds carry them: Windows has no icu.dll everywhere, and on Linux loading ICU at
// every start cost more than a light command itself.
#pragma once

#include <string>

namespace base::unicode {

// The general categories, numbered as ICU's UCharCategory.
enum class Category : unsigned char {
  kCn,
  kLu,
  kLl,
  kLt,
  kLm,
  kLo,
  kMn,
  kMe,
  kMc,
  kNd,
  kNl,
  kNo,
  kZs,
  kZl,
  kZp,
  kCc,
  kCf,
  kCo,
  kCs,
  kPd,
  kPs,
  kPe,
  kPc,
  kPo,
  kSm,
  kSc,
  kSk,
  kSo,
  kPi,
  kPf,
};

Category category(char32_t cp);

// Single-code-point case mappings; the code point itself when it has none.
char32_t simpleLower(char32_t cp);
char32_t simpleUpper(char32_t cp);

// The full compatibility decomposition (NFKD) of one code point; empty when it has none.
std::u32string compatibilityDecomposition(char32_t cp);

}  // namespace base::unicode
