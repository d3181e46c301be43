/*
 * Tests the certificate's image and font assets. It checks that the built-in logo decodes, and
 * that materializeLogo searches from the working folder up to the repository root before it falls
 * back to a temporary copy of the built-in logo. It checks that damaged logos and undecodable
 * images are dropped without failing the PDF, and that the QR image has a fixed size and a text
 * limit. It also covers how brand fonts are switched on, found, chosen and vetted before the
 * writer gets them. Tests that touch folders or the environment build a certtest::World and a
 * ScopedCwd, so walks and temporary files stay inside the test's own directory.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "cert_fixture.h"
#include "pdfcert/brandfont.h"
#include "pdfcert/build.h"
#include "pdfcert/canvas.h"
#include "pdfcert/logo.h"
#include "pdfcert/png.h"
#include "pdfcert/qr.h"
#include "pdfcert/ttfcheck.h"
#include "pdfcert/walk.h"

namespace {

namespace fs = std::filesystem;

// A real TrueType face. The brand-font tests ASSERT that it exists and use its bytes as the
// known-good face that every damaged copy starts from.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

TEST(Logo, BuiltInIsA620By230RGBAPNG) {
  auto px = pdfcert::decodePNG(pdfcert::builtinLogo());
  ASSERT_TRUE(px.ok()) << px.error().message();
  EXPECT_EQ(px->width, 620u);
  EXPECT_EQ(px->height, 230u);
  // Colour type 6 (RGBA) in the header, and some pixels really are transparent.
  EXPECT_EQ(pdfcert::builtinLogo()[25], '\x06');
  EXPECT_NE(px->data.find('\0'), std::string::npos);
}

TEST(Logo, RepositoryFileWinsUntilTheRootElseTheBuiltInCopyIsCleanedUp) {
  certtest::World w;
  // The working folder sits three levels under work(), so the upward walk passes b, a and repo
  // before it reaches work(). World puts no repository above work().
  const fs::path deep = w.work() / "repo" / "a" / "b";
  fs::create_directories(deep);
  certtest::ScopedCwd cwd(deep);

  // Nothing found: the built-in logo in a temporary file that its clean-up removes.
  auto logo = pdfcert::materializeLogo();
  ASSERT_TRUE(logo.ok());
  ASSERT_TRUE(logo->cleanup);
  // World points TMPDIR at tmp(), so the fallback copy must land directly in tmp().
  EXPECT_EQ(fs::path(logo->path).parent_path(), w.tmp());
  // rfind(prefix, 0) == 0 is the test that the file name starts with the prefix.
  EXPECT_EQ(fs::path(logo->path).filename().string().rfind("quira-png-", 0), 0u);
  EXPECT_EQ(certtest::readFile(logo->path), std::string(pdfcert::builtinLogo()));
  // After cleanup runs, an empty tmp() shows the copy was removed and nothing else was left there.
  logo->cleanup();
  EXPECT_TRUE(certtest::names(w.tmp()).empty());

  // A logo above the repository root is out of reach; an empty one is passed over.
  certtest::writeFile(w.work() / "assets" / "QuiraFullLogo.png", "png above the root");
  // The manifest marks repo as the repository root, so the walk stops there and never reaches
  // work()/assets.
  certtest::writeFile(w.work() / "repo" / pdfcert::kRepoRootManifest, "");
  // The zero-length logo in repo/a is found on the way up but skipped, so the result is still the
  // built-in copy, which comes with a cleanup.
  certtest::writeFile(w.work() / "repo" / "a" / "assets" / "QuiraFullLogo.png", "");
  logo = pdfcert::materializeLogo();
  ASSERT_TRUE(logo.ok());
  // A set cleanup means the fallback was used. Calling it keeps tmp() empty for the checks that
  // follow.
  EXPECT_TRUE(logo->cleanup);
  logo->cleanup();

  // A non-empty logo at the root itself is accepted. It is a real file, so no cleanup comes back
  // and the path is the found file's full path.
  certtest::writeFile(w.work() / "repo" / "assets" / "QuiraFullLogo.png", "repo logo");
  logo = pdfcert::materializeLogo();
  ASSERT_TRUE(logo.ok());
  EXPECT_FALSE(logo->cleanup);
  EXPECT_EQ(logo->path, (w.work() / "repo" / "assets" / "QuiraFullLogo.png").string());

  // The relative path comes first.
  certtest::writeFile(deep / "assets" / "QuiraFullLogo.png", "here");
  logo = pdfcert::materializeLogo();
  ASSERT_TRUE(logo.ok());
  // A logo in the working folder itself is returned by its relative assets path, not a full one.
  EXPECT_EQ(logo->path, fs::path("assets") / "QuiraFullLogo.png");
}

TEST(Logo, DamagedLogoFileStillGivesACertificate) {
  certtest::World w;
  certtest::ScopedCwd cwd(w.work());
  std::string png(pdfcert::builtinLogo());
  // The truncated logo keeps its signature and header but cannot decode. build must still succeed.
  png.resize(png.size() / 2);  // cut short: a real PNG header, then nothing
  certtest::writeFile(w.work() / "assets" / "QuiraFullLogo.png", png);
  pdfcert::CertificateInput in;
  auto pdf = pdfcert::build(in);
  ASSERT_TRUE(pdf.ok()) << pdf.error().message();
  // Equal find and rfind positions mean at most one image object, so the damaged logo was left
  // out.
  EXPECT_EQ(pdf->find("/Subtype /Image"), pdf->rfind("/Subtype /Image"));  // the QR code only
}

TEST(QR, FillsA280PixelSquareAndRejectsTooMuchText) {
  // The image is 280 pixels each way. A 4000-character text is more than the largest QR symbol
  // holds in byte mode (2953 bytes), so qrPNG returns an error.
  auto png = pdfcert::qrPNG("https://explorer.quira.example/time?receipt=x");
  ASSERT_TRUE(png.ok());
  auto px = pdfcert::decodePNG(*png);
  ASSERT_TRUE(px.ok());
  EXPECT_EQ(px->width, 280u);
  EXPECT_EQ(px->height, 280u);
  // The first four decoded bytes are the top-left pixel. All FF is opaque white in 8-bit RGBA.
  EXPECT_EQ(px->data.substr(0, 4), std::string("\xFF\xFF\xFF\xFF", 4));  // the quiet zone is white
  EXPECT_FALSE(pdfcert::qrPNG(std::string(4000, 'x')).ok());
}

TEST(Canvas, RefusesImagesItCannotDecodeAndStaysUsable) {
  pdfcert::Canvas pdf(612, 792);
  EXPECT_FALSE(pdf.image("not a png", 0, 0, 10, 10));
  // This input has a valid PNG signature followed by 40 junk bytes, so the refusal comes from past
  // the signature check.
  EXPECT_FALSE(pdf.image(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'z'), 0, 0, 10, 10));
  auto qr = pdfcert::qrPNG("x");
  ASSERT_TRUE(qr.ok());
  // A good image that draws after two refusals, plus a successful output(), show the failed calls
  // left the canvas usable.
  EXPECT_TRUE(pdf.image(*qr, 0, 0, 10, 10));
  EXPECT_TRUE(pdf.output().ok());
}

TEST(BrandFonts, SwitchDirectoryAndFaceChoice) {
  certtest::World w;
  pdfcert::CertificateInput in;
  // Only 1, yes, on and true count, in any case and after trimming. The values y, 0 and empty all
  // mean off.
  const struct {
    const char* env;
    bool on;
  } switches[] = {{"1", true}, {" Yes ", true}, {"ON", true}, {"true", true}, {"0", false}, {"y", false}, {"", false}};
  for (const auto& s : switches) {
    w.env().set("QUIRA_EMBED_BRAND_FONTS", s.env);
    EXPECT_EQ(pdfcert::embedBrandFontsEnabled(in), s.on) << s.env;
  }
  // With the variable unset, the input's embedBrandFonts flag alone turns the feature on.
  w.env().set("QUIRA_EMBED_BRAND_FONTS", std::nullopt);
  in.embedBrandFonts = true;
  EXPECT_TRUE(pdfcert::embedBrandFontsEnabled(in));

  // From the rows, face choice works as follows. A .ttf beats any .otf, and the extension is
  // matched in any case. Within one kind, a name containing fraunces in any case wins, otherwise
  // the alphabetically first name wins. Other files are ignored.
  const struct {
    std::vector<std::string> files;
    std::string chosen;
  } faces[] = {
      {{"b.ttf", "Fraunces-Bold.otf"}, "b.ttf"},
      {{"a.otf", "Fraunces.otf"}, "Fraunces.otf"},
      {{"a.ttf", "z-FRAUNCES.TTF", "b.otf"}, "z-FRAUNCES.TTF"},
      {{"notes.txt", "c.otf", "a.otf"}, "a.otf"},
      {{"readme"}, ""},
  };
  int n = 0;
  for (const auto& f : faces) {
    const fs::path dir = w.root() / ("faces" + std::to_string(n++));
    fs::create_directories(dir / "a-folder.ttf");  // folders never count
    for (const auto& name : f.files) certtest::writeFile(dir / name, "x");
    // An empty chosen name means no face was found, and the function then returns an empty string.
    EXPECT_EQ(pdfcert::findBrandFaceFile(dir.string()), f.chosen.empty() ? "" : (dir / f.chosen).string());
  }
  // An empty or missing folder gives an empty result, not an error.
  EXPECT_EQ(pdfcert::findBrandFaceFile(""), "");
  EXPECT_EQ(pdfcert::findBrandFaceFile((w.root() / "missing").string()), "");

  // The folder: the variable when it names a folder, else the walk up to the root.
  const fs::path repo = w.work() / "repo";
  const fs::path deep = repo / "x" / "y";
  fs::create_directories(deep);
  certtest::ScopedCwd cwd(deep);
  // There is no site/quira/fonts anywhere yet and no root manifest, so the walk finds nothing.
  EXPECT_EQ(pdfcert::brandFontsDir(), "");
  // Once the manifest marks repo as the root, a fonts folder directly under work() lies above the
  // root and stays out of reach.
  fs::create_directories(w.work() / "site" / "quira" / "fonts");
  certtest::writeFile(repo / pdfcert::kRepoRootManifest, "");
  EXPECT_EQ(pdfcert::brandFontsDir(), "");  // above the repository root
  fs::create_directories(repo / "site" / "quira" / "fonts");
  EXPECT_EQ(pdfcert::brandFontsDir(), (repo / "site" / "quira" / "fonts").string());
  // A variable naming a folder that does not exist is ignored, and the walk's result is kept.
  w.env().set("QUIRA_BRAND_FONTS_DIR", (w.root() / "missing").string());
  EXPECT_EQ(pdfcert::brandFontsDir(), (repo / "site" / "quira" / "fonts").string());
  // Surrounding spaces are trimmed before the folder check. The variable then takes precedence
  // over the walk.
  w.env().set("QUIRA_BRAND_FONTS_DIR", " " + w.root().string() + " ");
  EXPECT_EQ(pdfcert::brandFontsDir(), w.root().string());
}

// What tryRegisterBrandTitleFont logs and returns for one fonts folder.
struct Registration {
  std::string family, log;
  bool pdfOK;
};

// Builds a fresh World for each call, so each registration sees only the given folder with the
// switch on. stderr is captured only around tryRegisterBrandTitleFont. A bold 22-point title cell
// is then drawn in the returned family, or Times when none comes back, and output() shows the
// canvas still renders.
Registration registerFrom(const fs::path& fontsDir) {
  certtest::World w;
  w.env().set("QUIRA_BRAND_FONTS_DIR", fontsDir.string());
  w.env().set("QUIRA_EMBED_BRAND_FONTS", "yes");
  certtest::ScopedCwd cwd(w.work());
  pdfcert::Canvas pdf(612, 792);
  pdfcert::CertificateInput in;
  testing::internal::CaptureStderr();
  Registration r;
  r.family = pdfcert::tryRegisterBrandTitleFont(pdf, in);
  r.log = testing::internal::GetCapturedStderr();
  pdf.setFont(r.family.empty() ? "Times" : r.family, "B", 22);
  pdf.cell(48, 106, 516, 24, pdf.encode("Quira Timestamp Certificate"), pdfcert::Align::kCenter);
  r.pdfOK = pdf.output().ok();
  return r;
}

TEST(BrandFonts, RegistersAGoodFaceAndKeepsTimesOtherwise) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "fonts-dejavu-core is installed by scripts/bootstrap";
  const std::string font = certtest::readFile(kDejaVu);
  testsupport::TempDir dir;
  // Each log line starts with a date and time stamp, then the pdfcert: prefix.
  const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d pdfcert: )");

  certtest::writeFile(dir.path() / "good" / "Brand.ttf", font);
  Registration r = registerFrom(dir.path() / "good");
  EXPECT_EQ(r.family, "QuiraBrand");
  EXPECT_TRUE(std::regex_search(r.log, stamp)) << r.log;
  EXPECT_NE(r.log.find("registered brand title font from " + (dir.path() / "good" / "Brand.ttf").string()),
            std::string::npos);
  EXPECT_TRUE(r.pdfOK);

  // XORs one byte in the middle with 0x5A. The copy keeps its size and header, and the test
  // expects it to be rejected.
  std::string flipped = font;
  flipped[flipped.size() / 2] ^= 0x5A;
  // cff.otf keeps the TrueType tables but starts with the OTTO tag that marks CFF outlines, so the
  // tag and the contents disagree.
  const struct {
    std::string name, bytes;
  } broken[] = {
      {"cut.ttf", font.substr(0, 50000)},         {"flipped.ttf", flipped},
      {"garbage.ttf", std::string(3000, '\x7F')}, {"empty.ttf", ""},
      {"cff.otf", "OTTO" + font.substr(4)},
  };
  for (const auto& b : broken) {
    const fs::path d = dir.path() / ("broken-" + b.name);
    certtest::writeFile(d / b.name, b.bytes);
    r = registerFrom(d);
    EXPECT_EQ(r.family, "") << b.name;
    // The log names the file, then its extension in parentheses, then a reason after the colon.
    // The reason text itself is not checked.
    EXPECT_NE(r.log.find("pdfcert: PDF writer could not register brand font " + (d / b.name).string() + " (" +
                         fs::path(b.name).extension().string() + "): "),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find(" — keeping Times"), std::string::npos);
    EXPECT_TRUE(r.pdfOK) << b.name;
  }

  // A folder with no font files gives an empty family and a different log line, which quotes the
  // folder.
  fs::create_directories(dir.path() / "nofonts");
  r = registerFrom(dir.path() / "nofonts");
  EXPECT_EQ(r.family, "");
  EXPECT_NE(r.log.find("pdfcert: EmbedBrandFonts on but no .ttf/.otf in \"" + (dir.path() / "nofonts").string() +
                       "\" — keeping Times"),
            std::string::npos)
      << r.log;
}

// The writer's font parser crashes or loops on some damaged files; the check in front
// of it must turn every damaged copy away or leave one the writer can take.
TEST(BrandFonts, DamagedFacesNeverReachTheWriterBroken) {
  ASSERT_TRUE(fs::exists(kDejaVu));
  const std::string font = certtest::readFile(kDejaVu);
  // A true result from checkTrueType means a problem: the intact face gives false, and a damaged
  // face that is turned away gives true.
  EXPECT_FALSE(pdfcert::checkTrueType(font));
  // The fixed seed makes the 60 damaged copies identical on every run.
  std::mt19937 rng(7);
  int rejected = 0;
  for (int round = 0; round < 60; ++round) {
    std::string bytes = font;
    // Each round overwrites 1 to 30 bytes. Rounds cycle by round % 3 between the first 300 bytes,
    // the first 5000 bytes and the whole file.
    const int flips = 1 + static_cast<int>(rng() % 30);
    const size_t span = round % 3 == 0 ? 300 : (round % 3 == 1 ? 5000 : bytes.size());
    for (int k = 0; k < flips; ++k) bytes[rng() % span] = static_cast<char>(rng());
    // Copies the check lets through go to the writer. For those, reaching the end of output()
    // without a crash or hang is the test.
    if (pdfcert::checkTrueType(bytes)) {
      ++rejected;
      continue;
    }
    pdfcert::Canvas pdf(612, 792);
    pdf.registerUnicodeFont("QuiraBrand", "B", bytes);
    (void)pdf.output();
  }
  // More than 50 of the 60 copies must be turned away by the check itself.
  EXPECT_GT(rejected, 50);
}

}  // namespace
