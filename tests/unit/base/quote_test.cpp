/*
 * Tests quote, which wraps text in double quotes with backslash escapes, and the duration
 * formatters. duration writes the largest units first with the shortest exact fraction.
 * durationMillis rounds to whole milliseconds first. listText joins items with spaces inside
 * brackets.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Quote, EscapesLikeTheProgramsTextsPromise) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x1b\x7f\0", 3), "\"\\x1b\\x7f\\x00\""},
      {"caf\u00e9 \u2014 \u65e5\u672c", "\"caf\u00e9 \u2014 \u65e5\u672c\""},  // printable kept
      {"no\u00a0break", "\"no\\u00a0break\""},                                 // spaces other than U+0020
      {"\u200b", "\"\\u200b\""},                                               // format character
      {"\U000e0001", "\"\\U000e0001\""},
      {"bad\xff\xfe", "\"bad\\xff\\xfe\""},  // each invalid byte
      {"\xe2\x82", "\"\\xe2\\x82\""},        // truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(base::quote(c.in), c.want) << c.in;
}

// Zero smaller units are still written after the largest one, so 1h gives 1h0m0s. Values under a
// second switch to ms, µs or ns, and a negative duration gets a leading minus.
TEST(Duration, LargestUnitsFirstWithShortestFraction) {
  const struct {
    std::chrono::nanoseconds d;
    std::string want;
  } cases[] = {
      {0ns, "0s"},
      {842ms, "842ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {59999ms, "59.999s"},
      {123250ms, "2m3.25s"},
      {1h, "1h0m0s"},
      {1h + 2min + 3004ms, "1h2m3.004s"},
      {1500ns, "1.5\u00b5s"},
      {7ns, "7ns"},
      {-1500ms, "-1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::duration(c.d), c.want);
}

// Rounds half up at the millisecond: 842.5ms gives 843ms, and 1499.999ms rounds to 1500ms, shown
// as 1.5s. 0.4ms rounds to zero, shown as 0s.
TEST(Duration, MillisRounding) {
  EXPECT_EQ(base::durationMillis(842400us), "842ms");
  EXPECT_EQ(base::durationMillis(842500us), "843ms");
  EXPECT_EQ(base::durationMillis(1499999us), "1.5s");
  EXPECT_EQ(base::durationMillis(400us), "0s");
}

// Items are not quoted, so "b c" reads the same as two items.
TEST(ListText, SpacesBetweenItemsInBrackets) {
  EXPECT_EQ(base::listText({}), "[]");
  EXPECT_EQ(base::listText({"a", "b c"}), "[a b c]");
}

}  // namespace
