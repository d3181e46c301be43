// Reads PowerShell script text the way PowerShell's tokenizer treats single-quoted strings:
// any of U+0027 and U+2018..U+201B opens and closes one, and two of them in a row inside it
// stand for one quote. Used to show that caller texts never reach the code outside literals.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct PSSplit {
  std::string code;                   // the script with every literal replaced by ''
  std::vector<std::string> literals;  // the literals' values
};

inline size_t psQuoteAt(const std::string& s, size_t i) {
  if (s[i] == '\'') return 1;
  if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) >= 0x98 && static_cast<unsigned char>(s[i + 2]) <= 0x9B) {
    return 3;
  }
  return 0;
}

inline PSSplit splitPSLiterals(const std::string& s) {
  PSSplit out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t q = psQuoteAt(s, i);
    if (!q) {
      out.code += s[i++];
      continue;
    }
    i += q;
    std::string lit;
    for (;;) {
      if (i >= s.size()) {
        out.code += "<UNTERMINATED>";
        return out;
      }
      const size_t q1 = psQuoteAt(s, i);
      if (!q1) {
        lit += s[i++];
        continue;
      }
      const size_t q2 = i + q1 < s.size() ? psQuoteAt(s, i + q1) : 0;
      if (q2) {  // a doubled quote stands for the first of the two
        lit.append(s, i, q1);
        i += q1 + q2;
        continue;
      }
      i += q1;
      break;
    }
    out.code += "''";
    out.literals.push_back(lit);
  }
  return out;
}

}  // namespace testsupport
