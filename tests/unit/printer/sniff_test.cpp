// The one check that a received document is a PDF, and the magic text the logs show.
#include "printer/sniff.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"

namespace {

using testsupport::TempDir;

// Each case writes its content to a new file, then checks the PDF verdict and the magic text. Only
// content that starts with the five bytes "%PDF-" is a PDF. "%PDF" alone is not, and neither is
// content where a leading byte comes before the marker.
TEST(Sniff, OnlyFilesThatBeginWithThePDFMarkerArePDF) {
  TempDir tmp;
  // The magic holds at most the first eight bytes, and non-printable bytes are shown as dots. The
  // raster-like case is built with an explicit length of 12, because a plain C string would stop
  // at its first NUL.
  const struct {
    std::string content;
    bool pdf;
    const char* magic;
  } cases[] = {
      {"%PDF-1.7\n...", true, "%PDF-1.7"},
      {"%PDF-", true, "%PDF-"},
      {"%PDF", false, "%PDF"},
      {"", false, ""},
      {"\x1b%PDF-", false, ".%PDF-"},
      {std::string("RaS2\0\0\0\1rest", 12), false, "RaS2...."},
      {"plain text, not a PDF", false, "plain te"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = tmp.str("f" + std::to_string(n++));
    std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_EQ(printer::isPDF(path), c.pdf) << c.content;
    EXPECT_EQ(printer::sniff(path), c.magic) << c.content;
  }
  // A file that cannot be opened counts as not PDF and has empty magic.
  EXPECT_FALSE(printer::isPDF(tmp.str("missing")));
  EXPECT_EQ(printer::sniff(tmp.str("missing")), "");
}

}  // namespace
