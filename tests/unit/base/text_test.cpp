#include "base/text.h"

#include <gtest/gtest.h>

#include "base/paths.h"

namespace {

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(base::trimSpace(" \t\n\v\f\r\u0085\u00a0x y\u2003\u3000\u2028"), "x y");
  EXPECT_EQ(base::trimSpace("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(base::trimSpace("   "), "");
  EXPECT_EQ(base::trimSpace("\xff "), "\xff");
}

TEST(Text, LowerIsUnicodeAware) {
  EXPECT_EQ(base::toLower("RurezOvir \u00c9\u0130"), "rurezovir \u00e9i");
  EXPECT_EQ(base::toLower("A\xffZ"), "a\xffz");
}

TEST(Text, LetterAndDigitClasses) {
  EXPECT_TRUE(base::isLetter(U'\u00e9'));
  EXPECT_TRUE(base::isLetter(U'\u65e5'));
  EXPECT_FALSE(base::isLetter(U'1'));
  EXPECT_TRUE(base::isDigit(U'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(base::isDigit(U'\u00bd'));  // a number, not a decimal digit
}

TEST(Text, ParseInt64AcceptsSignAndDigitsOnly) {
  long long v = 0;
  EXPECT_TRUE(base::parseInt64("+42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(base::parseInt64("-9223372036854775808", v));
  for (const char* bad : {"", "+", "-", "+-1", "1.0", " 1", "0x10", "9223372036854775808"}) {
    EXPECT_FALSE(base::parseInt64(bad, v)) << bad;
  }
}

TEST(Paths, JoinCleansAndLastElementRules) {
  EXPECT_EQ(base::joinPath({"/a/b", "../x"}), "/a/x");
  EXPECT_EQ(base::joinPath({"a", "", "b/"}), "a/b");
  EXPECT_EQ(base::joinPath({"/", ".."}), "/");
  EXPECT_EQ(base::joinPath({"..", "a"}), "../a");
  EXPECT_EQ(base::baseName("/a/b/"), "b");
  EXPECT_EQ(base::baseName(""), ".");
  EXPECT_EQ(base::baseName("///"), "/");
  EXPECT_EQ(base::dirName("/a/b/c.pdf"), "/a/b");
  EXPECT_EQ(base::dirName("c.pdf"), ".");
  EXPECT_EQ(base::extension("/x.y/report.final.pdf"), ".pdf");
  EXPECT_EQ(base::extension("/x.y/report"), "");
}

}  // namespace
