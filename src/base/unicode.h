// The Unicode character properties the program needs: general categories, simple case
// mappings and compatibility decompositions. The POSIX build asks ICU; the Windows build
// (where neither Windows' icu.dll nor a cross-built ICU is to be had everywhere) carries
// tables generated at build time from the build machine's ICU, so both give the same answers.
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
