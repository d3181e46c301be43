// The progress line: drawn in place only when enabled, throttled, and erased cleanly.
#include "cmd/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(ProgressLine, DrawsInPlaceThrottledAndClearsWhatItDrew) {
  std::FILE* f = std::tmpfile();
  {
    cmd::ProgressLine line(f, true);
    line.show("Big.pdf 10%");
    line.show("Big.pdf 11%");  // within a tenth of a second of the last drawing
    line.clear();
    line.show("B 5%");  // a fresh line after a clear is drawn at once
  }  // going out of scope clears it
  EXPECT_EQ(contents(f), "\rBig.pdf 10%\r           \r\rB 5%\r    \r");
  std::fclose(f);

  std::FILE* quiet = std::tmpfile();
  {
    cmd::ProgressLine line(quiet, false);
    line.show("Big.pdf 10%");
    line.clear();
  }
  EXPECT_EQ(contents(quiet), "");
  std::fclose(quiet);
}

TEST(ProgressText, ShortNamesAndNoControlCharacters) {
  EXPECT_EQ(cmd::progressText("out/Big.pdf", 512LL << 20, 1024LL << 20), "out/Big.pdf 50% (512 of 1024 MB)");
  EXPECT_EQ(cmd::progressText("a\rb\x1b", 0, 0), "a?b? 100% (0 of 0 MB)");
  const std::string longName = std::string(38, 'x') + "éé" + "tail.pdf";
  EXPECT_EQ(cmd::progressText(longName, 1, 4), std::string(38, 'x') + "éé\u2026 25% (0 of 0 MB)");
}

}  // namespace
