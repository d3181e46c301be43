// Texts for the standard pdf fonts, which draw single bytes in Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace pdfcert {

// UTF-8 to Windows-1252. A character the code page lacks is replaced by the characters
// of its compatibility decomposition that it has, accents dropped ("ő" becomes "o",
// "ﬁ" becomes "fi"); with none of those, and for control characters other than tab,
// line feed and carriage return, and for invalid bytes, by "?". Never yields a NUL byte.
std::string toWinAnsi(std::string_view utf8);

}  // namespace pdfcert
