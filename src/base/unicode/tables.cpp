// Lookups in the tables that tools/unicode-tables generated from ICU at build time.
#include <algorithm>
#include <iterator>

#include "base/unicode.h"
#include "base/unicode_data.inc"

namespace base::unicode {

namespace {

// The entry with the greatest key not above cp, or nullptr.
template <typename Entry, size_t N, typename Key>
const Entry* floorEntry(const Entry (&table)[N], char32_t cp, Key key) {
  // std::upper_bound needs the table sorted by ascending key and finds the first entry whose key
  // is above cp, so the entry just before it is the last one whose key is at or below cp; when
  // every key is above cp there is no such entry.
  const Entry* it =
      std::upper_bound(std::begin(table), std::end(table), cp, [&](char32_t c, const Entry& e) { return c < key(e); });
  return it == std::begin(table) ? nullptr : it - 1;
}

template <size_t N>
char32_t caseMapped(const data::CaseMap (&table)[N], char32_t cp) {
  const data::CaseMap* e = floorEntry(table, cp, [](const data::CaseMap& m) { return m.from; });
  // Only an exact key match maps the character. A code point that lands between two entries, or
  // before the first, comes back unchanged.
  return e && e->from == cp ? e->to : cp;
}

// Hangul syllables decompose by arithmetic, not by table (Unicode, section 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
// kSCount is 19 × 21 × 28 = 11172 syllables.
constexpr char32_t kVCount = 21, kTCount = 28, kSCount = 19 * kVCount * kTCount;

}  // namespace

Category category(char32_t cp) {
  if (cp > 0x10FFFF) return Category::kCn;
  return static_cast<Category>(
      floorEntry(data::kCategoryRuns, cp, [](const data::CategoryRun& r) { return r.start; })->category);
}

char32_t simpleLower(char32_t cp) { return caseMapped(data::kLower, cp); }

char32_t simpleUpper(char32_t cp) { return caseMapped(data::kUpper, cp); }

std::u32string compatibilityDecomposition(char32_t cp) {
  if (cp >= kSBase && cp < kSBase + kSCount) {
    const char32_t s = cp - kSBase;
    // The syllable index gives the leading consonant as s / 588 and the vowel as (s % 588) / 28.
    // For example, U+AC01 gives s = 1, which yields U+1100 and then U+1161.
    std::u32string out{kLBase + s / (kVCount * kTCount), kVBase + (s % (kVCount * kTCount)) / kTCount};
    // A remainder of zero means the syllable has no trailing consonant. For U+AC01 the remainder
    // is 1, so U+11A8 is appended.
    if (s % kTCount != 0) out += kTBase + s % kTCount;
    return out;
  }
  const data::Decomposition* d =
      floorEntry(data::kDecompositions, cp, [](const data::Decomposition& e) { return e.cp; });
  // An empty result means the code point has no decomposition.
  if (!d || d->cp != cp) return {};
  return std::u32string(data::kDecompositionText + d->offset, d->length);
}

}  // namespace base::unicode
