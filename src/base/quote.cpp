#include "base/quote.h"

#include <fmt/format.h>

#include "base/text.h"

namespace base {

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    if (!r.valid) {
      // The raw byte is shown rather than U+FFFD, so the byte 0xFF quotes as \xff.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    const char32_t c = r.cp;
    switch (c) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 0x80 && (c < 0x20 || c == 0x7F)) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
        } else if (isPrint(c)) {
          out.append(s.substr(i, r.len));
        } else if (c < 0x10000) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += fmt::format("\\U{:08x}", static_cast<unsigned>(c));
        }
    }
    i += r.len;
  }
  out += '"';
  return out;
}

namespace {

// "N" or "N.FFF" with the fraction's trailing zeros removed.
std::string withFraction(unsigned long long whole, unsigned long long frac, int digits) {
  std::string out = std::to_string(whole);
  if (frac == 0) return out;
  // The fraction is zero-padded to its full width before trailing zeros go: frac 250000000 with 9
  // digits gives "250000000", then "25".
  std::string f = fmt::format("{:0{}}", frac, digits);
  while (!f.empty() && f.back() == '0') f.pop_back();
  return out + "." + f;
}

}  // namespace

std::string duration(std::chrono::nanoseconds d) {
  const long long ns = d.count();
  if (ns == 0) return "0s";
  const bool neg = ns < 0;
  // Magnitude as unsigned so the most negative value does not overflow.
  const unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(ns) : static_cast<unsigned long long>(ns);
  std::string out;
  // Below one second the unit is the largest that keeps the whole part nonzero: 1500ns gives
  // "1.5µs", 842000000ns gives "842ms".
  if (u < 1000ULL) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000ULL) {
    out = withFraction(u / 1000, u % 1000, 3) + "\u00b5s";
  } else if (u < 1000000000ULL) {
    out = withFraction(u / 1000000, u % 1000000, 6) + "ms";
  } else {
    // 123250000000ns gives 123 seconds, so h 0, m 2, s 3 and frac 250000000, printed "2m3.25s";
    // once h is nonzero the minutes print even when zero, as in "1h0m0s".
    const unsigned long long secsTotal = u / 1000000000ULL;
    const unsigned long long frac = u % 1000000000ULL;
    const unsigned long long h = secsTotal / 3600;
    const unsigned long long m = (secsTotal / 60) % 60;
    const unsigned long long s = secsTotal % 60;
    const std::string secs = withFraction(s, frac, 9) + "s";
    if (h > 0) {
      out = fmt::format("{}h{}m{}", h, m, secs);
    } else if (m > 0) {
      out = fmt::format("{}m{}", m, secs);
    } else {
      out = secs;
    }
  }
  return neg ? "-" + out : out;
}

std::string durationMillis(std::chrono::nanoseconds d) {
  // Round half away from zero, as the program's texts do.
  const long long ns = d.count();
  // 1499999ns gives 1ms, 1500000ns gives 2ms, and -1500000ns gives -2ms.
  const long long ms = ns >= 0 ? (ns + 500000) / 1000000 : -((-ns + 500000) / 1000000);
  return duration(std::chrono::milliseconds(ms));
}

std::string listText(const std::vector<std::string>& items) { return "[" + join(items, " ") + "]"; }

}  // namespace base
