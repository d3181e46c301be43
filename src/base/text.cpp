/*
 * UTF-8 decoding and encoding plus the text helpers built on them. decodeRune is the shared
 * reader: it returns a code point and its byte length, or an invalid result of length 1, so loops
 * that advance by r.len resynchronise one byte past any bad byte. Character classes come from the
 * unicode tables' general categories, except isSpace, which lists its code points directly.
 * asciiLower, the prefix, split and join helpers and parseInt64 work on plain bytes.
 */
#include "base/text.h"

#include <charconv>

#include "base/unicode.h"

namespace base {

Rune decodeRune(std::string_view s, size_t i) {
  // s[i] is read unchecked, so callers must pass i < s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  int need;
  char32_t cp;
  char32_t min;
  // Lead bytes C0, C1 and F5 to FF are refused outright, since they can only start overlong or
  // out-of-range sequences.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1, false};
  }
  // The sequence needs bytes i+1 through i+need, so a lead byte too close to the end is invalid
  // alone: "\xe2\x82" gives U+FFFD of length 1, and the next byte is then read on its own.
  if (i + need >= s.size()) return {0xFFFD, 1, false};
  for (int k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 decodes to 0 and fails the 0x800 minimum; ED A0 80 decodes to 0xD800 and fails as a
  // surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
  return {cp, need + 1, true};
}

void appendRune(std::string& out, char32_t cp) {
  // The branch follows the code point's size: U+00E9 takes two bytes, C3 A9; U+20AC takes three,
  // E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string toValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    if (r.valid) {
      out.append(s.substr(i, static_cast<size_t>(r.len)));
    } else {
      // Each invalid byte, not each bad sequence, becomes one three-byte U+FFFD, so the output can
      // outgrow the reserve.
      appendRune(out, 0xFFFD);
    }
    i += static_cast<size_t>(r.len);
  }
  return out;
}

std::string_view cutUTF8(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t end = maxBytes;
  // A character is at most four bytes: step back over at most three continuation bytes.
  for (int k = 0; k < 3 && end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80; ++k) --end;
  return s.substr(0, end);
}

bool isSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool isLetter(char32_t cp) {
  using unicode::Category;
  switch (unicode::category(cp)) {
    case Category::kLu:
    case Category::kLl:
    case Category::kLt:
    case Category::kLm:
    case Category::kLo: return true;
    default: return false;
  }
}

bool isDigit(char32_t cp) { return unicode::category(cp) == unicode::Category::kNd; }

bool isPrint(char32_t cp) {
  using unicode::Category;
  // U+0020 is category Zs, which the switch refuses, so it is let through first.
  if (cp == ' ') return true;
  // Letters, marks, numbers, punctuation and symbols: every category but separators,
  // controls, formats, surrogates, private use and unassigned.
  switch (unicode::category(cp)) {
    case Category::kZs:
    case Category::kZl:
    case Category::kZp:
    case Category::kCn:
    case Category::kCc:
    case Category::kCf:
    case Category::kCo:
    case Category::kCs: return false;
    default: return true;
  }
}

std::string trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    const Rune r = decodeRune(s, start);
    if (!r.valid || !isSpace(r.cp)) break;
    start += r.len;
  }
  size_t end = s.size();
  while (end > start) {
    // step back to the start of the last sequence
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    const Rune r = decodeRune(s, k);
    if (!r.valid || k + r.len != end || !isSpace(r.cp)) break;
    end = k;
  }
  return std::string(s.substr(start, end - start));
}

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    if (!r.valid) {
      // The invalid byte is copied as is rather than replaced, so toLower keeps invalid UTF-8
      // invalid.
      out += s[i];
    } else {
      appendRune(out, unicode::simpleLower(r.cp));
    }
    i += r.len;
  }
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// substr clamps to the text's length, so a prefix longer than s simply compares unequal.
bool hasPrefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasSuffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// n separators give n + 1 elements, empty ones included: "a,,b" split on "," gives "a", "", "b",
// and an empty s gives one empty element.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

bool parseInt64(std::string_view s, long long& out) {
  std::string_view digits = s;
  // The sign is checked apart from the digits, so "+", "-" and "" fail, and " 1" or "1e3" fail on
  // a character.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  // from_chars takes a leading '-' but not '+'.
  if (s[0] == '+') s.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Overflow sets ec to result_out_of_range, so "9223372036854775808" fails while
  // "-9223372036854775808" fits.
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace base
