/*
 * Tests certificate texts and layout: the dash placeholder, the finality banner, the choice of
 * lookup URL, line splitting by real font widths, and a full build. The build's uncompressed PDF
 * is searched for drawn texts and link targets. unescape and linkTargets pull the URI strings out
 * of the bytes so the set of links can be compared exactly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cert_fixture.h"
#include "pdfcert/build.h"
#include "pdfcert/canvas.h"
#include "pdfcert/fallback.h"
#include "pdfcert/issuer.h"

namespace {

const std::string kSHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(CertificateTexts, DashBannerAndHost) {
  // Only the empty string becomes a dash. Whitespace is kept as is.
  EXPECT_EQ(pdfcert::orDash(""), "—");
  EXPECT_EQ(pdfcert::orDash(" "), " ");

  // The value is trimmed and a leading + is allowed. Only a positive whole number that fits gets
  // comma groups. Zero, negatives, inner spaces, words and a 20-digit value too large for 64 bits
  // all give #N.
  const struct {
    std::string merkle, title;
  } banners[] = {
      {"1234567", "Final: Substrate block #1,234,567, finalized"},
      {" +42\n", "Final: Substrate block #42, finalized"},
      {"0", "Final: Substrate block #N, finalized"},
      {"-5", "Final: Substrate block #N, finalized"},
      {"abc", "Final: Substrate block #N, finalized"},
      {"12 34", "Final: Substrate block #N, finalized"},
      {"See ledger lookup via receipt CID", "Final: Substrate block #N, finalized"},
      {"99999999999999999999", "Final: Substrate block #N, finalized"},
  };
  for (const auto& b : banners) EXPECT_EQ(pdfcert::finalBannerTitle(b.merkle), b.title) << b.merkle;
}

TEST(CertificateLookupURL, ToolServerURLsAreReplacedOthersKept) {
  certtest::World w;
  w.env().set("QUIRA_EXPLORER_BASE", "https://x.example/");
  pdfcert::CertificateInput in;
  in.sha256 = kSHA;
  in.receiptId = "bafyABC";
  // The public lookup: the base with its trailing slash dropped, then receipt, then sha256.
  const std::string pub = "https://x.example/time?receipt=bafyABC&sha256=" + kSHA;
  EXPECT_EQ(pdfcert::certificateLookupURL(in), pub);
  // An explicit URL on the tool server's host, matched in any case, is replaced by the public
  // lookup.
  const std::string tool = pdfcert::toolServerHost();
  std::string shouted = tool;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  in.explicitLookupUrl = "HTTPS://" + shouted + "/lookup?id=1";
  EXPECT_EQ(pdfcert::certificateLookupURL(in), pub);
  // Any other explicit URL is kept exactly as given, spaces included.
  in.explicitLookupUrl = " https://elsewhere.example/r/1 ";
  EXPECT_EQ(pdfcert::certificateLookupURL(in), " https://elsewhere.example/r/1 ");
}

// Line splitting against Helvetica 10's real widths in a 506-point cell: 500.33 points
// of room, where "i" is 2.22 points wide, so 225 of them fit and 226 do not.
TEST(SplitLines, BreaksAtTheWidthOfTheRealFont) {
  pdfcert::Canvas pdf(612, 792);
  pdf.setFont("Helvetica", "", 10);
  using V = std::vector<std::string>;
  const std::string i225(225, 'i');
  // A line one i too wide breaks onto a second line, and a space lets the break fall between
  // words, dropping the space. CRLF and LF both break. Trailing blank lines are dropped, but an
  // inner blank line stays. Empty input or a lone newline gives no lines.
  const struct {
    std::string in;
    V lines;
  } cases[] = {
      {i225, V{i225}},
      {i225 + "i", V{i225, "i"}},
      {i225.substr(0, 200) + " " + std::string(40, 'i'), V{i225.substr(0, 200), std::string(40, 'i')}},
      {"one\r\ntwo\n\n\n", V{"one", "two"}},
      {"a\n\nb", V{"a", "", "b"}},
      {"", V{}},
      {"\n", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf.splitLines(c.in, 506), c.lines) << c.in.size();

  // A cell narrower than one character still moves on, one character per line.
  EXPECT_EQ(pdf.splitLines("WW", 6), (V{"W", "W"}));
}

// A pdf literal string's octal escapes (\057 for "/") undone.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Decodes only a backslash followed by a digit with three characters available. Those three
    // are read as octal, so 057 gives 47, which is '/'.
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The content streams are not compressed, so the drawn texts and link targets can be
// read straight from the bytes.
std::set<std::string> linkTargets(const std::string& pdf) {
  std::set<std::string> out;
  // Captures the literal between "/URI (" and the next ")".
  const std::regex uri(R"(/URI \(([^)]*)\))");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), uri); it != std::sregex_iterator(); ++it) {
    out.insert(unescape((*it)[1]));
  }
  return out;
}

TEST(BuildFallback, RowsLinksAndNothingLeftBehind) {
  certtest::World w;
  certtest::ScopedCwd cwd(w.work());
  w.env().set("QUIRA_EXPLORER_BASE", "https://explorer.test.example");
  pdfcert::CertificateInput in;
  in.sha256 = kSHA;
  in.receiptId = "bafyRECEIPT";
  in.sizeBytes = 2048;
  in.scope = "  HTTPS://scope.example/a b";  // a web value: link colour, trimmed target
  auto pdf = pdfcert::build(in);
  ASSERT_TRUE(pdf.ok()) << pdf.error().message();
  EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
  // Drawn texts appear as literal strings followed by Tj, so a row's label and value can each be
  // found that way.
  EXPECT_NE(pdf->find("(2048 bytes) Tj"), std::string::npos);
  EXPECT_NE(pdf->find("(Document size) Tj"), std::string::npos);
  const std::string lookup = "https://explorer.test.example/time?receipt=bafyRECEIPT&sha256=" + kSHA;
  // The scope target is upper-cased and trimmed as drawn. Comparing sets ignores order and
  // repeats.
  const std::set<std::string> want{lookup, "HTTPS://SCOPE.EXAMPLE/A B", "https://explorer.test.example/time",
                                   "https://explorer.test.example/", pdfcert::issuerHomeURL()};
  EXPECT_EQ(linkTargets(*pdf), want);
  // Every temporary file (the built-in logo's copy) is gone.
  EXPECT_TRUE(certtest::names(w.tmp()).empty());

  // A zero size leaves the Document size row out entirely.
  in.sizeBytes = 0;
  pdf = pdfcert::build(in);
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(pdf->find("(Document size) Tj"), std::string::npos);
}

}  // namespace
