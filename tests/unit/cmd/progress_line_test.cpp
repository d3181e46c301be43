// The console progress line: drawn in place, erased when done, silent off a terminal.
#include "cmd/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Flushes and rewinds the temp file, then reads it byte by byte to the end.
std::string written(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

// Each drawing starts with \r. Clearing writes \r, as many spaces as the last text, and \r again.
// The destructor clears the text still showing.
TEST(ProgressLine, DrawsInPlaceAndErasesItsLastTextWhenDone) {
  std::FILE* f = std::tmpfile();
  {
    cmd::ProgressLine p(true, f);
    p.show("waiting for the service (12s)");
    p.clear();
    p.show("hash");  // after a clear the next text shows at once
  }
  // The 29 spaces match the length of the waiting text.
  EXPECT_EQ(written(f), "\rwaiting for the service (12s)\r" + std::string(29, ' ') + "\r\rhash\r    \r");
  std::fclose(f);
}

TEST(ProgressLine, AShorterTextCoversTheLongerOneBeforeIt) {
  std::FILE* f = std::tmpfile();
  {
    cmd::ProgressLine p(true, f);
    p.show("abcdef");
    p.clear();
    p.show("xy");
  }
  EXPECT_EQ(written(f), "\rabcdef\r      \r\rxy\r  \r");
  std::fclose(f);
}

// With the terminal flag false, neither show nor clear writes anything.
TEST(ProgressLine, WritesNothingWhenNotOnATerminal) {
  std::FILE* f = std::tmpfile();
  {
    cmd::ProgressLine p(false, f);
    p.show("hashing");
    p.clear();
  }
  EXPECT_EQ(written(f), "");
  std::fclose(f);
}

TEST(ProgressLine, Texts) {
  // The percent is truncated: 230 of 512 is 44.9%, shown as 44%. The MB total rounds up, so 64 MB
  // plus one byte shows 65 and one byte shows 1. Control characters in the name become "?", and
  // 12.9s of waiting shows as 12s.
  EXPECT_EQ(cmd::hashingText("big.pdf", 230LL << 20, 512LL << 20), "hashing big.pdf: 44% (230 of 512 MB)");
  EXPECT_EQ(cmd::hashingText("big.pdf", 0, (64LL << 20) + 1), "hashing big.pdf: 0% (0 of 65 MB)");
  EXPECT_EQ(cmd::hashingText("a\x1b[2J\rb.pdf", 0, 1), "hashing a?[2J?b.pdf: 0% (0 of 1 MB)");
  EXPECT_EQ(cmd::waitingText(std::chrono::milliseconds(12900)), "waiting for the service (12s)");
}

}  // namespace
