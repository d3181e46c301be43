/*
 * Covers the UTF-8 text helpers and the path helpers: trimming Unicode white space, Unicode-aware
 * lowercasing, replacing invalid bytes with U+FFFD, cutting to a byte limit on a character
 * boundary, letter and digit classes, strict int64 parsing, and joining, cleaning and splitting
 * paths.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/paths.h"

namespace {

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceOnly) {
  // Next line, no-break space, em space, ideographic space and the line separator all count as
  // white space at either end.
  EXPECT_EQ(base::trimSpace(" \t\n\v\f\r\u0085\u00a0x y\u2003\u3000\u2028"), "x y");
  EXPECT_EQ(base::trimSpace("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(base::trimSpace("   "), "");
  // An invalid byte is kept as it is, and the white space after it is still trimmed.
  EXPECT_EQ(base::trimSpace("\xff "), "\xff");
}

TEST(Text, LowerIsUnicodeAware) {
  EXPECT_EQ(base::toLower("RurezOvir \u00c9\u0130"), "rurezovir \u00e9i");
  EXPECT_EQ(base::toLower("A\xffZ"), "a\xffz");
}

TEST(Text, InvalidUTF8BytesBecomeReplacementCharacters) {
  // Every byte of an invalid or truncated sequence becomes its own U+FFFD: the three-byte cut-off
  // sequence and the encoded surrogate give three each.
  EXPECT_EQ(base::toValidUTF8("caf\xe9 \u00e9 \xf0\x9f\x98 \xed\xa0\x80 ok"),
            "caf\ufffd \u00e9 \ufffd\ufffd\ufffd \ufffd\ufffd\ufffd ok");
  EXPECT_EQ(base::toValidUTF8("\xc3"), "\ufffd");  // cut off at the end
}

TEST(Text, CutUTF8NeverSplitsACharacter) {
  const struct {
    std::string s;
    size_t max;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"a\u00e9", 2, "a"},  // é is two bytes: not half of it
      {"a\u00e9", 3, "a\u00e9"},
      {"\U0001F600x", 3, ""},  // a four-byte character
      {"\U0001F600x", 4, "\U0001F600"},
      {"ab\u20ac", 4, "ab"},
      {"x\x80\x80\x80\x80\x80y", 5, "x\x80"},  // stray continuation bytes: three at most stepped over
      {"", 0, ""},
  };
  // Returns the longest prefix of at most max bytes that ends on a character boundary. For the
  // stray-byte case with max 5, the cut backs over at most three continuation bytes, from 5 to 2,
  // giving "x\x80".
  for (const auto& c : cases) EXPECT_EQ(base::cutUTF8(c.s, c.max), c.want) << c.s << " " << c.max;
}

TEST(Text, LetterAndDigitClasses) {
  EXPECT_TRUE(base::isLetter(U'\u00e9'));
  EXPECT_TRUE(base::isLetter(U'\u65e5'));
  EXPECT_FALSE(base::isLetter(U'1'));
  EXPECT_TRUE(base::isDigit(U'\u0663'));   // Arabic-Indic three
  EXPECT_FALSE(base::isDigit(U'\u00bd'));  // a number, not a decimal digit
}

TEST(Text, ParseInt64AcceptsSignAndDigitsOnly) {
  long long v = 0;
  EXPECT_TRUE(base::parseInt64("+42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(base::parseInt64("-9223372036854775808", v));
  // Only an optional sign followed by decimal digits within the int64 range is accepted. Spaces, a
  // hex prefix, a double sign and one past the maximum all fail.
  for (const char* bad : {"", "+", "-", "+-1", "1.0", " 1", "0x10", "9223372036854775808"}) {
    EXPECT_FALSE(base::parseInt64(bad, v)) << bad;
  }
}

TEST(Paths, JoinCleansAndLastElementRules) {
  // joinPath drops empty elements and cleans the result, so ".." above the root stays at the root
  // while a leading ".." in a relative path is kept.
  EXPECT_EQ(base::joinPath({"/a/b", "../x"}), "/a/x");
  EXPECT_EQ(base::joinPath({"a", "", "b/"}), "a/b");
  EXPECT_EQ(base::joinPath({"/", ".."}), "/");
  EXPECT_EQ(base::joinPath({"..", "a"}), "../a");
  // baseName ignores trailing slashes and gives "." for an empty path and "/" for slashes only;
  // extension looks only at the last element.
  EXPECT_EQ(base::baseName("/a/b/"), "b");
  EXPECT_EQ(base::baseName(""), ".");
  EXPECT_EQ(base::baseName("///"), "/");
  EXPECT_EQ(base::dirName("/a/b/c.pdf"), "/a/b");
  EXPECT_EQ(base::dirName("c.pdf"), ".");
  EXPECT_EQ(base::extension("/x.y/report.final.pdf"), ".pdf");
  EXPECT_EQ(base::extension("/x.y/report"), "");
}

}  // namespace
