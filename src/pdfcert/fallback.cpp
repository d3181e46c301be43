/*
 * Draws the built-in one-page certificate on a Canvas in a fixed top-down order: double frame,
 * optional logo, headings, banner, label/value rows, QR code, disclaimer and footer. Coordinates
 * are points on a 612x792 page measured from the top, so y grows downward. rowList turns the input
 * into ordered label/value pairs and drawRows lays them out until the rows region is used up. A
 * Cleanup guard keeps the logo's temporary file until drawing ends and removes it on every return
 * path.
 */
#include "pdfcert/fallback.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "base/hosts.h"
#include "base/text.h"
#include "origins/origins.h"
#include "pdfcert/brandfont.h"
#include "pdfcert/canvas.h"
#include "pdfcert/digests.h"
#include "pdfcert/issuer.h"
#include "pdfcert/logo.h"
#include "pdfcert/qr.h"
#include "platform/fs.h"
#include "statustext/statustext.h"

namespace pdfcert {

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;
constexpr double kMargin = 48;
constexpr double kRowsTop = 232;
// A long row that starts above this line is still drawn whole and may reach below it.
constexpr double kRowsBottom = kPageHeight - 220;  // no row starts below this
// Value lines wrap at 506 points, 10 less than the 516-point label cells.
constexpr double kValueWidth = kPageWidth - 106;
constexpr double kQRSize = 110;
// The footer cell starts at 768, four points below the outer frame's bottom edge at 764.
constexpr double kFooterTop = kPageHeight - 24;

constexpr RGB kPlum{83, 27, 89};
constexpr RGB kGold{196, 168, 90};
constexpr RGB kBronze{110, 87, 23};
constexpr RGB kInk{29, 21, 52};
constexpr RGB kMuted{94, 84, 112};
constexpr RGB kBannerFill{227, 245, 234};
constexpr RGB kBannerStroke{185, 226, 200};
constexpr RGB kBannerText{14, 107, 58};
constexpr RGB kLink{59, 42, 140};

constexpr const char* kEvidenceNote = "Only a final receipt is evidence — hold ids are local queue handles, not proof.";
constexpr const char* kDisclaimer =
    "Only the document's SHA-256 digest was submitted; the file was not uploaded. This certificate is final "
    "receipt evidence for the digest above. A jobId or pending hold is not proof. Anyone can verify this receipt "
    "for free — no account needed.";

// Runs a clean-up action when the drawing ends, on every path.
class Cleanup {
 public:
  // An empty function is allowed and does nothing, so a logo found on disk needs no special case.
  explicit Cleanup(std::function<void()> f) : f_(std::move(f)) {}
  ~Cleanup() {
    if (f_) f_();
  }
  // Not copyable, so the action cannot run twice.
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

 private:
  std::function<void()> f_;
};

// The pairs come out in printed order. Document, scope, timestamp, receipt, merkle, network and
// both URLs always appear; the size row appears only when positive, and each digest row only when
// its text is non-empty. The SHA-256 hex row shows in.sha256 untrimmed, while the multihash and
// BLAKE3 rows come from resolveDigests.
std::vector<std::pair<std::string, std::string>> rowList(const std::string& documentName, const std::string& createdAt,
                                                         const std::string& scope, const std::string& merkle,
                                                         const CertificateInput& in, const std::string& lookupURL) {
  const ResolvedDigests d = resolveDigests(in);
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("Document", documentName);
  if (in.sizeBytes > 0) out.emplace_back("Document size", std::to_string(in.sizeBytes) + " bytes");
  if (!d.contentMultihash.empty()) out.emplace_back("Content multihash", d.contentMultihash);
  if (!base::trimSpace(in.sha256).empty()) out.emplace_back("SHA-256 (hex)", in.sha256);
  if (!d.blake3Multihash.empty()) out.emplace_back("BLAKE3 multihash", d.blake3Multihash);
  if (!d.blake3Hex.empty()) out.emplace_back("BLAKE3 (hex)", d.blake3Hex);
  out.emplace_back("Registration scope", scope);
  // An empty timestamp or receipt shows as "—" instead of a blank value line.
  out.emplace_back("Original timestamp (UTC)", orDash(createdAt));
  out.emplace_back("RurezOvir receipt (CID)", orDash(in.receiptId));
  out.emplace_back("Merkle / block", merkle);
  out.emplace_back("Network", "Zuzez Orezuvara blockchain (ZodarIra)");
  out.emplace_back("Blockchain explorer", origins::explorerBase() + "/time");
  out.emplace_back("Public lookup URL", lookupURL);
  return out;
}

bool isWebLink(const std::string& value) {
  const std::string v = base::toLower(base::trimSpace(value));
  return base::hasPrefix(v, "http://") || base::hasPrefix(v, "https://");
}

// Each row takes 12 points of label, 12 per wrapped value line and 8 of gap: a two-line value
// moves y on by 12 + 24 + 8 = 44.
void drawRows(Canvas& pdf, const std::vector<std::pair<std::string, std::string>>& rows) {
  double y = kRowsTop;
  for (const auto& [label, value] : rows) {
    pdf.setFont("Helvetica", "B", 9);
    pdf.setTextColor(kMuted);
    pdf.cell(kMargin, y, kPageWidth - 2 * kMargin, 11, pdf.encode(label), Align::kLeft);

    pdf.setFont("Helvetica", "", 10);
    const bool web = isWebLink(value);
    // Every wrapped line of a web value links to the trimmed text; other values get an empty link.
    const std::string link = web ? base::trimSpace(value) : "";
    pdf.setTextColor(web ? kLink : kInk);
    std::string text = pdf.encode(value);
    std::replace(text.begin(), text.end(), '\t', ' ');  // a tab shows as a blank
    const std::vector<std::string> lines = pdf.splitLines(text, kValueWidth);
    for (size_t i = 0; i < lines.size(); ++i) {
      pdf.cell(kMargin, y + 12 + 12 * static_cast<double>(i), kValueWidth, 12, lines[i], Align::kLeft, link);
    }
    y += 12 + 12 * static_cast<double>(lines.size()) + 8;
    // The test comes after drawing, so the row that crosses kRowsBottom is drawn complete and only
    // the rows after it are dropped.
    if (y > kRowsBottom) break;
  }
}

// Footer cells follow one another; a text wider than its cell widens the cell so that
// the next one never overlaps it. The line sits just below the outer frame: any higher
// and the frame's edges would run through the text.
void drawFooter(Canvas& pdf) {
  const std::string home = issuerHomeURL();
  const std::string explorer = origins::explorerBase();
  struct Part {
    double width;
    RGB colour;
    std::string text, link;
  };
  const Part parts[] = {
      {55, kPlum, issuerName() + " · ", ""},
      {40, kLink, base::urlHost(home), home},
      {12, kPlum, " · ", ""},
      {90, kLink, base::urlHost(explorer), explorer + "/"},
  };
  pdf.setFont("Helvetica", "B", 9);
  double x = kMargin;
  for (const Part& p : parts) {
    const std::string text = pdf.encode(p.text);
    // A text measuring 60 points in the 40-point host cell gets 60 + 2 × kCellMargin, and x moves
    // on by that width.
    const double width = std::max(p.width, pdf.textWidth(text) + 2 * kCellMargin);
    pdf.setTextColor(p.colour);
    pdf.cell(x, kFooterTop, width, 12, text, Align::kLeft, p.link);
    x += width;
  }
}

}  // namespace

std::string orDash(const std::string& s) { return s.empty() ? "—" : s; }

// A merkle text of " 42 " gives the label with block 42; "0", "-3", "abc" or an empty text give
// the label without a block.
std::string finalBannerTitle(const std::string& merkle) {
  long long block = 0;
  if (base::parseInt64(base::trimSpace(merkle), block) && block >= 1) return statustext::label("final", block);
  return statustext::label("final");
}

base::Result<std::string> buildFallbackPDF(const std::string& documentName, const std::string& createdAt,
                                           const std::string& scope, const std::string& merkle,
                                           const CertificateInput& in, const std::string& lookupURL) {
  // A failed logo lookup only leaves the page without a logo; drawing goes on.
  auto logo = materializeLogo();
  // Declared before the canvas, so it is destroyed after it and the temporary file outlives every
  // use of its path.
  Cleanup logoCleanup(logo ? logo->cleanup : nullptr);

  Canvas pdf(kPageWidth, kPageHeight);

  pdf.setDrawColor(kPlum);
  pdf.setLineWidth(1.5);
  // The plum frame sits 28 points in from each edge, the thin gold one 6 points inside it.
  pdf.rect(28, 28, kPageWidth - 56, kPageHeight - 56, false, true);
  pdf.setDrawColor(kGold);
  pdf.setLineWidth(0.5);
  pdf.rect(34, 34, kPageWidth - 68, kPageHeight - 68, false, true);

  if (logo) {
    // An unreadable logo file is skipped; the logo is placed at the top-left margin, 120 by 36
    // points.
    if (auto png = platform::readFile(logo->path)) pdf.image(*png, kMargin, kMargin, 120, 36);
  }

  pdf.setFont("Helvetica", "B", 9);
  pdf.setTextColor(kBronze);
  pdf.cell(kMargin, 92, kPageWidth - 2 * kMargin, 11, pdf.encode("TIMESTAMP CERTIFICATE"), Align::kCenter);

  // An empty family means no brand font was registered, so the title falls back to Times.
  const std::string titleFamily = tryRegisterBrandTitleFont(pdf, in);
  pdf.setFont(titleFamily.empty() ? "Times" : titleFamily, "B", 22);
  pdf.setTextColor(kInk);
  pdf.cell(kMargin, 106, kPageWidth - 2 * kMargin, 24, pdf.encode("Quira Timestamp Certificate"), Align::kCenter);

  pdf.setFont("Helvetica", "", 10);
  pdf.setTextColor(kMuted);
  pdf.cell(kMargin, 132, kPageWidth - 2 * kMargin, 12,
           pdf.encode("Proof that this exact document existed at the time below,"), Align::kCenter);
  pdf.cell(kMargin, 144, kPageWidth - 2 * kMargin, 12,
           pdf.encode("recorded on the Zuzez Orezuvara blockchain (digests only)"), Align::kCenter);

  pdf.setDrawColor(kGold);
  pdf.setLineWidth(2);
  // A 120-point gold rule centred under the two subtitle lines.
  pdf.line(kPageWidth / 2 - 60, 162, kPageWidth / 2 + 60, 162);

  pdf.setFillColor(kBannerFill);
  pdf.setDrawColor(kBannerStroke);
  pdf.setLineWidth(1.5);
  pdf.rect(kMargin, 174, kPageWidth - 2 * kMargin, 40, true, true);
  pdf.setFont("Helvetica", "B", 12);
  pdf.setTextColor(kBannerText);
  pdf.cell(60, 182, kPageWidth - 120, 14, pdf.encode(finalBannerTitle(merkle)), Align::kLeft);
  pdf.setFont("Helvetica", "", 9);
  pdf.cell(60, 198, kPageWidth - 120, 12, pdf.encode(kEvidenceNote), Align::kLeft);

  drawRows(pdf, rowList(documentName, createdAt, scope, merkle, in, lookupURL));

  // For this page: x = 612 - 48 - 110 = 454 and y = 792 - 48 - 110 - 48 = 586, leaving room below
  // the square for the caption.
  const double qrX = kPageWidth - kMargin - kQRSize, qrY = kPageHeight - kMargin - kQRSize - 48;
  auto qr = qrPNG(lookupURL);
  // The link and caption are added only when encoding and placing the image both succeed, so a
  // failed QR leaves no empty clickable area.
  if (qr && pdf.image(*qr, qrX, qrY, kQRSize, kQRSize)) {
    pdf.link(qrX, qrY, kQRSize, kQRSize, lookupURL);
    pdf.setFont("Helvetica", "B", 8);
    pdf.setTextColor(kLink);
    pdf.cell(qrX, qrY + kQRSize + 4, kQRSize, 10, pdf.encode("Scan to verify"), Align::kCenter, lookupURL);
  }

  pdf.setFont("Helvetica", "", 8);
  pdf.setTextColor(kMuted);
  // The column is 612 - 96 - 130 = 386 points wide and ends at 434, left of the QR square at 454.
  pdf.multiCell(kMargin, kPageHeight - 72, kPageWidth - 96 - 130, 10, pdf.encode(kDisclaimer));

  drawFooter(pdf);

  return pdf.output();
}

}  // namespace pdfcert
