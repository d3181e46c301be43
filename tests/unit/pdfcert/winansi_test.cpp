#include "pdfcert/winansi.h"

#include <gtest/gtest.h>

namespace {

TEST(WinAnsi, MapsEveryCharacterToOneOrMoreBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain ASCII 0-9", "plain ASCII 0-9"},
      {"a — b · c – d … €", "a \x97 b \xB7 c \x96 d \x85 \x80"},
      {"Zürich Ÿ œ ™", "Z\xFCrich \x9F \x9C \x99"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"Erdős ﬁle", "Erdos file"},      // no cp1252 form: the decomposition without accents
      {"東京 ł", "?? ?"},               // nothing representable at all
      {"nul\x01\x7F", "nul??"},         // control characters
      {"\xC2\x81", "?"},                // U+0081 is a C1 control, not the byte 0x81
      {"bad\xFF\xC3", "bad??"},         // invalid UTF-8
      {std::string("a\0b", 3), "a?b"},  // never a NUL for the writer
  };
  for (const auto& c : cases) EXPECT_EQ(pdfcert::toWinAnsi(c.in), c.out) << c.in;
}

}  // namespace
