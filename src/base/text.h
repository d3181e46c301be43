// Unicode-aware text helpers with the semantics the program's texts assume:
// trimming of Unicode white space, simple lower-casing, letter and digit classes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Decodes one UTF-8 sequence at s[i]; returns the code point and its byte length.
// An invalid byte decodes as U+FFFD with length 1.
struct Rune {
  char32_t cp;
  int len;
  bool valid;
};
Rune decodeRune(std::string_view s, size_t i);
void appendRune(std::string& out, char32_t cp);
// The text with each invalid UTF-8 byte replaced by U+FFFD, as the conventional decoder
// reads it.
std::string toValidUTF8(std::string_view s);
// At most maxBytes bytes of s, cut where a character starts, so no character is split.
std::string_view cutUTF8(std::string_view s, size_t maxBytes);

bool isSpace(char32_t cp);   // the White_Space property
bool isLetter(char32_t cp);  // general category L
bool isDigit(char32_t cp);   // general category Nd
bool isPrint(char32_t cp);   // L, M, N, P, S and U+0020

// Removes Unicode white space at both ends.
std::string trimSpace(std::string_view s);
// Unicode simple lower-casing of every code point; invalid bytes are kept.
std::string toLower(std::string_view s);
std::string asciiLower(std::string_view s);

bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// A decimal integer: optional sign, ASCII digits, fitting in 64 bits.
bool parseInt64(std::string_view s, long long& out);

}  // namespace base
