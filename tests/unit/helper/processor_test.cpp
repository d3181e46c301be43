// The print helper's processor: the pdf test of a received document.
#include "helper/processor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"

namespace {

using testsupport::TempDir;

// Each case writes its bytes to a new file and checks the verdict. Only files that start with all
// five bytes "%PDF-" pass: "%PDF" is one byte short, and a leading escape byte moves the marker
// off offset zero.
TEST(SniffPDF, OnlyFilesThatBeginWithThePDFMarker) {
  TempDir tmp;
  const struct {
    const char* content;
    bool pdf;
  } cases[] = {{"%PDF-1.7\n...", true}, {"%PDF-", true},    {"%PDF", false}, {"", false},
               {"\x1b%PDF-", false},    {"RaS2....", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = tmp.str("f" + std::to_string(n++));
    std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_EQ(helper::sniffPDF(path), c.pdf) << c.content;
  }
  // A path that cannot be opened gives false, not an error.
  EXPECT_FALSE(helper::sniffPDF(tmp.str("missing")));
}

}  // namespace
