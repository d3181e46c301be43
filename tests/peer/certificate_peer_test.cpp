// The certificate as its readers see it, and the build-script contract run with real
// node: qpdf, pdfinfo, pdftotext, pdffonts, pdftoppm and zbarimg look at real output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "folders/folders.h"
#include "pdfcert/build.h"
#include "pdfcert/cert_fixture.h"
#include "pdfcert/digests.h"
#include "platform/process.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

const std::string kSHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string kExplorer = "https://explorer.test.example";
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

// Failing to start the tool records a non-fatal failure and returns a default-constructed result,
// so the caller goes on and its own checks on the exit code and output report the problem.
platform::ProcessResult run(const std::vector<std::string>& argv) {
  platform::ProcessSpec proc;
  proc.argv = argv;
  auto r = platform::runProcess(proc);
  if (!r) {
    ADD_FAILURE() << argv[0] << ": " << r.error().message();
    return {};
  }
  return *r;
}

// Strips only spaces, tabs and form feeds from both ends; a line of nothing but these gives "",
// and "  a b \f" gives "a b", the substring from the first to the last kept character.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\f");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\f") - a + 1);
}

// The page's text as pdftotext -layout lays it out: trimmed, blank lines dropped.
std::vector<std::string> textLines(const fs::path& pdf) {
  // The "-" output name makes pdftotext write to standard output, which is read back from r.out.
  const auto r = run({"pdftotext", "-layout", pdf.string(), "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> out;
  std::istringstream in(r.out);
  // Blank lines are dropped so that valueAfter can take the very next line as a label's value even
  // where the layout leaves empty lines between them.
  for (std::string line; std::getline(in, line);) {
    if (!trim(line).empty()) out.push_back(trim(line));
  }
  return out;
}

// The line after the first line that is exactly `label`.
std::string valueAfter(const std::vector<std::string>& lines, const std::string& label) {
  // Stopping at i + 1 < size keeps lines[i + 1] in range, so a label on the last line counts as
  // not found.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == label) return lines[i + 1];
  }
  // The placeholder names the label, so a failed EXPECT_EQ shows which label was missing.
  return "<no line " + label + ">";
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each text line's top edge in points, as pdftotext -bbox-layout measures it.
std::map<std::string, double> lineTops(const fs::path& pdf) {
  // -bbox-layout writes markup with a line element for each text line, carrying its box, and a
  // word element for each word inside it.
  const auto r = run({"pdftotext", "-bbox-layout", pdf.string(), "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, double> out;
  // Group 1 is the line's yMin, group 2 its body up to the first closing tag; [\s\S] lets the body
  // span newlines.
  const std::regex line(R"re(<line xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([\s\S]*?)</line>)re");
  const std::regex word(R"(<word[^>]*>([^<]*)</word>)");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[2];
    std::string text;
    for (auto w = std::sregex_iterator(body.begin(), body.end(), word); w != std::sregex_iterator(); ++w) {
      // Words are joined with single blanks, so a key reads exactly like a label, such as
      // "Document size".
      text += (text.empty() ? "" : " ") + (*w)[1].str();
    }
    // emplace keeps the first line when two lines have the same text; the map is keyed by text,
    // not by position.
    out.emplace(text, std::stod((*it)[1]));
  }
  return out;
}

std::string decodeQR(const fs::path& pdf, const fs::path& work) {
  const fs::path prefix = work / "page";
  // -singlefile drops the page-number suffix, so the image is exactly prefix + ".png".
  const auto r = run({"pdftoppm", "-png", "-r", "150", "-singlefile", pdf.string(), prefix.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // --raw prints only the decoded data, with a newline after each symbol, which is why callers
  // compare against a string ending in "\n".
  const auto z = run({"zbarimg", "--raw", "-q", prefix.string() + ".png"});
  EXPECT_EQ(z.exitCode, 0) << z.err;
  return z.out;
}

class Certificate : public testing::Test {
 protected:
  // The explorer base is set before building, since the expected lookup URLs, QR data and explorer
  // row are all made from kExplorer.
  void SetUp() override {
    w.env().set("QUIRA_EXPLORER_BASE", kExplorer);
    cwd = std::make_unique<certtest::ScopedCwd>(w.work());
  }
  // Restores the previous working folder before the fixture's folders go away with w.
  void TearDown() override { cwd.reset(); }

  // Even a failed build writes a file (an empty one), so the test goes on and later checks fail
  // visibly; it also requires that the build leaves nothing in the temporary folder.
  fs::path write(const pdfcert::CertificateInput& in, const std::string& name = "cert.pdf") {
    auto pdf = pdfcert::build(in);
    EXPECT_TRUE(pdf.ok()) << pdf.error().message();
    const fs::path out = w.root() / name;
    certtest::writeFile(out, pdf.ok() ? *pdf : "");
    EXPECT_TRUE(certtest::names(w.tmp()).empty()) << "temporary files left behind";
    return out;
  }

  // Every field but blake3 is set, so the BLAKE3 rows are absent unless a test sets that field.
  static pdfcert::CertificateInput realistic() {
    pdfcert::CertificateInput in;
    in.documentName = "Quarterly report 2025 (final).pdf";
    in.sha256 = kSHA;
    in.receiptId = "bafkreie7q3iidccmpvszul7kudcvvuavuo7u6gzlbobczuk5nqk3b4akba";
    in.createdAt = "2025-03-14T09:15:02Z";
    in.merkle = "1234567";
    in.scope = "global";
    in.sizeBytes = 482113;
    return in;
  }

  certtest::World w;
  std::unique_ptr<certtest::ScopedCwd> cwd;
};

TEST_F(Certificate, ReadersSeeOneLetterPageWithEveryTextAndAWorkingQRCode) {
  const auto in = realistic();
  const fs::path pdf = write(in);

  const auto check = run({"qpdf", "--check", pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;

  const auto info = run({"pdfinfo", pdf.string()});
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(\nPages: +1\n)"))) << info.out;
  // 612 x 792 points is US Letter, one page of it.
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(\nPage size: +612 x 792 pts)"))) << info.out;

  const auto lines = textLines(pdf);
  // Each fixed line must appear verbatim; the block line shows merkle "1234567" with thousands
  // separators.
  for (const char* fixed : {
           "TIMESTAMP CERTIFICATE",
           "Quira Timestamp Certificate",
           "Proof that this exact document existed at the time below,",
           "recorded on the Zuzez Orezuvara blockchain (digests only)",
           "Final: Substrate block #1,234,567, finalized",
           "Only a final receipt is evidence — hold ids are local queue handles, not proof.",
       }) {
    EXPECT_TRUE(hasLine(lines, fixed)) << fixed;
  }
  const std::string lookup = pdfcert::lookupUrl(kSHA, in.receiptId);
  // The value expected on the line right after each label: size in bytes, the multihash as f1220
  // followed by the hex digest, and the scope upper-cased.
  const std::pair<std::string, std::string> rows[] = {
      {"Document", in.documentName},
      {"Document size", "482113 bytes"},
      {"Content multihash", "f1220" + kSHA},
      {"SHA-256 (hex)", kSHA},
      {"Registration scope", "GLOBAL"},
      {"Original timestamp (UTC)", in.createdAt},
      {"RurezOvir receipt (CID)", in.receiptId},
      {"Merkle / block", "1234567"},
      {"Network", "Zuzez Orezuvara blockchain (ZodarIra)"},
      {"Blockchain explorer", kExplorer + "/time"},
  };
  for (const auto& [label, value] : rows) EXPECT_EQ(valueAfter(lines, label), value) << label;
  // The lookup URL has no blank: it breaks inside, just before the character that overflows.
  const std::string first = valueAfter(lines, "Public lookup URL");
  // Longer than 60 characters shows the URL really wrapped rather than fitting whole on one line.
  ASSERT_GT(first.size(), 60u);
  // The first line must be a prefix of the URL and the next line exactly the rest, so nothing is
  // lost or added at the break.
  EXPECT_EQ(lookup.rfind(first, 0), 0u) << first;
  EXPECT_EQ(valueAfter(lines, first), lookup.substr(first.size()));

  // The disclaimer wraps at its cell's width; the footer names both hosts.
  bool disclaimer = false, footer = false, caption = false;
  for (const std::string& l : lines) {
    disclaimer |=
        l == "Only the document's SHA-256 digest was submitted; the file was not uploaded. This certificate is final";
    // Runs of blanks are allowed around the separators because -layout pads text with spaces to
    // keep columns.
    footer |= std::regex_search(l, std::regex(R"(^Quira · +quira\.example +· +explorer\.test\.example$)"));
    caption |= l.find("Scan to verify") != std::string::npos;
  }
  EXPECT_TRUE(disclaimer);
  EXPECT_TRUE(hasLine(lines, "free — no account needed."));
  EXPECT_TRUE(footer);
  EXPECT_TRUE(caption);

  // The QR code carries the same lookup URL that is printed on the page.
  EXPECT_EQ(decodeQR(pdf, w.root()), lookup + "\n");
}

// With no size, receipt, timestamp or merkle given, the size row disappears, the scope is trimmed
// and upper-cased, the block number becomes N, and the QR lookup falls back to the explorer URL
// with only the sha256 query.
TEST_F(Certificate, MissingFieldsShowTheirDefaultsAndADash) {
  pdfcert::CertificateInput in;
  in.sha256 = kSHA;
  in.scope = "  global ";
  const fs::path pdf = write(in);
  const auto lines = textLines(pdf);
  EXPECT_EQ(valueAfter(lines, "Document"), "(digest only)");
  EXPECT_EQ(valueAfter(lines, "Registration scope"), "GLOBAL");
  EXPECT_EQ(valueAfter(lines, "Original timestamp (UTC)"), "—");
  EXPECT_EQ(valueAfter(lines, "RurezOvir receipt (CID)"), "—");
  EXPECT_EQ(valueAfter(lines, "Merkle / block"), "See ledger lookup via receipt CID");
  EXPECT_TRUE(hasLine(lines, "Final: Substrate block #N, finalized"));
  EXPECT_FALSE(hasLine(lines, "Document size"));
  EXPECT_EQ(decodeQR(pdf, w.root()), kExplorer + "/time?sha256=" + kSHA + "\n");
}

TEST_F(Certificate, LongValuesWrapPushRowsDownAndTheLowestRowsDrop) {
  // Nine of these fit on a line: the name takes exactly three.
  std::string longName;
  // For i from 10 to 36 this adds 27 words of 11 characters each ("chapter-10 " and so on), then
  // ".pdf".
  for (int i = 10; i < 37; ++i) longName += "chapter-" + std::to_string(i) + " ";
  longName += ".pdf";

  // lastLabel is the last row expected on the page; every row after it in order must be missing.
  const struct {
    std::string what;
    bool longName, blake3;
    std::string lastLabel;
  } cases[] = {
      {"one-line rows, all thirteen", false, true, "Network"},
      {"three-line document name", true, false, "Blockchain explorer"},
      {"one-line rows, no BLAKE3", false, false, "Public lookup URL"},
  };
  // The rows in top-to-bottom order.
  const std::vector<std::string> order = {
      "Document",     "Document size",       "Content multihash",        "SHA-256 (hex)",           "BLAKE3 multihash",
      "BLAKE3 (hex)", "Registration scope",  "Original timestamp (UTC)", "RurezOvir receipt (CID)", "Merkle / block",
      "Network",      "Blockchain explorer", "Public lookup URL"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = realistic();
    if (c.longName) in.documentName = longName;
    if (c.blake3) in.blake3 = kSHA;
    const fs::path pdf = write(in);
    const auto tops = lineTops(pdf);
    bool drawn = true;
    for (const std::string& label : order) {
      // The BLAKE3 rows are skipped when no BLAKE3 digest is set, since they are never drawn.
      if (!c.blake3 && label.rfind("BLAKE3", 0) == 0) continue;
      EXPECT_EQ(tops.count(label), drawn ? 1u : 0u) << label;
      // The flag turns off after the last label is checked, so that label itself must still be
      // present.
      if (label == c.lastLabel) drawn = false;
    }
    // Broken at blanks, which are dropped; a row of n lines takes 12 + 12n + 8 points.
    const auto lines = textLines(pdf);
    if (c.longName) {
      const std::string l1 = valueAfter(lines, "Document"), l2 = valueAfter(lines, l1), l3 = valueAfter(lines, l2);
      EXPECT_EQ(l1 + " " + l2 + " " + l3, longName);
      EXPECT_EQ(valueAfter(lines, l3), "Document size");
    }
    const double nameLines = c.longName ? 3 : 1;
    ASSERT_TRUE(tops.count("Document") && tops.count("Document size"));
    // From 12 + 12n + 8 = 20 + 12n: a one-line name puts the size row 32 points below, a
    // three-line name 56.
    EXPECT_NEAR(tops.at("Document size") - tops.at("Document"), 20 + 12 * nameLines, 0.5);
    EXPECT_NEAR(tops.at("Content multihash") - tops.at("Document size"), 32, 0.5);
  }
}

TEST_F(Certificate, CharactersOutsideWindows1252StillGiveAValidCertificate) {
  auto in = realistic();
  // Holds a tab, a character outside the Windows-1252 set and one with no single-byte form, to
  // check how the page text handles each.
  in.documentName = "Zürich — 東京 Erdős\tplan.pdf";
  in.receiptId = "bafy(✓)\\x";
  const fs::path pdf = write(in);
  EXPECT_EQ(run({"qpdf", "--check", pdf.string()}).exitCode, 0);
  const auto lines = textLines(pdf);
  // Per the expected text, the two CJK characters become "?", ő becomes o, the tab becomes a
  // blank, and ü and the dash are kept.
  EXPECT_EQ(valueAfter(lines, "Document"), "Zürich — ?? Erdos plan.pdf");
  EXPECT_EQ(valueAfter(lines, "RurezOvir receipt (CID)"), "bafy(?)\\x");
  // The QR code still carries lookupUrl of the unconverted receipt id, not the substituted page
  // text.
  EXPECT_EQ(decodeQR(pdf, w.root()), pdfcert::lookupUrl(kSHA, in.receiptId) + "\n");
}

TEST_F(Certificate, BrandTitleFontIsEmbeddedWhenSoundElseTimes) {
  ASSERT_TRUE(fs::exists(kDejaVu));
  const std::string font = certtest::readFile(kDejaVu);
  // Embedding is switched on, so the title font depends only on whether the file in the fonts
  // folder is sound.
  w.env().set("QUIRA_EMBED_BRAND_FONTS", "on");
  const struct {
    std::string file, bytes, titleFont;
  } cases[] = {
      {"Brand-Bold.ttf", font, "DejaVuSerif-Bold"},
      {"Broken.ttf", font.substr(0, font.size() / 3), "Times-Bold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own folder, so the truncated file is the only font the second build can
    // find.
    const fs::path dir = w.root() / ("fonts-" + c.file);
    certtest::writeFile(dir / c.file, c.bytes);
    w.env().set("QUIRA_BRAND_FONTS_DIR", dir.string());
    // Whatever the build writes to standard error is captured and dropped.
    testing::internal::CaptureStderr();
    const fs::path pdf = write(realistic());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(run({"qpdf", "--check", pdf.string()}).exitCode, 0);
    const auto fonts = run({"pdffonts", pdf.string()});
    EXPECT_NE(fonts.out.find(c.titleFont), std::string::npos) << fonts.out;
    EXPECT_TRUE(hasLine(textLines(pdf), "Quira Timestamp Certificate"));
  }
}

// The build script's contract, run with real node on fixture scripts. Where the program
// finds the script is tested end to end with an installed copy (tests/cli).
class BuildScript : public Certificate {
 protected:
  // This SetUp does not call the base one and repeats its environment and working-folder steps
  // itself.
  void SetUp() override {
    w.env().set("QUIRA_EXPLORER_BASE", kExplorer);
    // The script's folder differs from the working folder, which lets the record show where the
    // script was run from.
    script = w.root() / "install" / "registration-pdf" / "build.mjs";
    certtest::writeFile(script, certtest::readFile(fs::path(CERT_FIXTURES_DIR) / "build.mjs"));
    cwd = std::make_unique<certtest::ScopedCwd>(w.work());
    w.env().set("CERT_FIXTURE_RECORD", record().string());
    // A value set here so the fixture can report whether it could see it.
    w.env().set("RAREZU_TOKEN", "rArezu-never-for-scripts-000");
  }
  fs::path record() const { return w.root() / "record.json"; }
  nlohmann::json recorded() const { return nlohmann::json::parse(certtest::readFile(record())); }
  // This run hides the free function run inside this fixture and goes through runBuildScript with
  // the given time limit.
  base::Result<std::string> run(const nlohmann::json& input,
                                std::chrono::milliseconds limit = pdfcert::kScriptTimeLimit) {
    return pdfcert::runBuildScript(script.string(), input, limit);
  }
  fs::path script;
};

TEST_F(BuildScript, AcceptedResultIsReturnedAsWrittenWithTheContractKept) {
  w.env().set("CERT_FIXTURE_MODE", "big");
  pdfcert::CertificateInput in;
  in.documentName = "<Q&A> ü.pdf";
  in.sha256 = kSHA;
  in.scope = " global ";
  in.sizeBytes = 42;
  auto pdf = run(pdfcert::scriptInput(in));
  ASSERT_TRUE(pdf.ok()) << pdf.error().message();
  // Mode "big" makes the fixture write 1500 bytes, which must come back unchanged.
  EXPECT_EQ(pdf->size(), 1500u);
  EXPECT_EQ(pdf->rfind("%PDF-1.4\n% fixture certificate\n", 0), 0u);
  EXPECT_TRUE(certtest::names(w.tmp()).empty());

  const auto r = recorded();
  EXPECT_EQ(r["script"], script.string());
  EXPECT_EQ(r["cwd"], script.parent_path().string());
  const fs::path inPath = r["inPath"].get<std::string>();
  EXPECT_EQ(inPath.filename(), "in.json");
  EXPECT_EQ(inPath.parent_path().parent_path(), w.tmp());
  EXPECT_EQ(inPath.parent_path().filename().string().rfind("quira-regpdf-", 0), 0u);
  EXPECT_EQ(fs::path(r["outPath"].get<std::string>()), inPath.parent_path() / "out.pdf");
  // 0600 is octal: read and write for the owner only.
  EXPECT_EQ(r["inMode"], 0600);
  EXPECT_EQ(r["sawSigningKey"], false) << "the script must not see RAREZU_TOKEN";
  EXPECT_EQ(r["stdoutIsNullDevice"], true) << "the script's standard output is discarded";
  EXPECT_EQ(r["inJson"],
            "{\"created_at\":\"\",\"file\":\"\\u003cQ\\u0026A\\u003e ü.pdf\",\"lookup_url\":\"" + kExplorer +
                "/time?sha256=" + kSHA + "\",\"merkle\":\"See ledger lookup via receipt CID\",\"multihash\":\"f1220" +
                kSHA + "\",\"receipt_id\":\"\",\"scope\":\"GLOBAL\",\"sha256\":\"" + kSHA + "\",\"size_bytes\":42}");

  // Defaults for a record with nothing in it; derived digests only when valid.
  pdfcert::CertificateInput bare;
  // Surrounding blanks are trimmed, and a BLAKE3 multihash is added with prefix f1e20; with no
  // sha256 there is no "multihash" key and the lookup URL is the bare explorer path.
  bare.blake3 = " " + kSHA + " ";
  const nlohmann::json j = pdfcert::scriptInput(bare);
  EXPECT_EQ(j["file"], "(digest only)");
  EXPECT_EQ(j["scope"], "GLOBAL");
  EXPECT_EQ(j["blake3"], kSHA);
  EXPECT_EQ(j["blake3_multihash"], "f1e20" + kSHA);
  EXPECT_FALSE(j.contains("multihash"));
  EXPECT_EQ(j["lookup_url"], kExplorer + "/time");
}

TEST_F(BuildScript, EveryUnacceptedRunIsAnError) {
  const fs::path emptyPath = w.root() / "empty-path";
  fs::create_directories(emptyPath);
  const struct {
    std::string mode;
    std::string path;   // PATH for the run; empty keeps the test's own
    std::string error;  // what the run says
  } cases[] = {
      {"exact", "", ""},
      {"fail", "", "node build.mjs: exit status 3 (fixture: refusing\n)"},
      {"none", "", "open "},
      {"big", emptyPath.string(), "node build.mjs: exec: \"node\": executable file not found"},
      // node in the working folder, reached through a relative PATH entry, is not node.
      {"big", ".:" + emptyPath.string() + ":", "node build.mjs: exec: \"node\": executable file not found"},
  };
  // If this planted file ran, it would leave planted-node-ran in the working folder, which the
  // check after the loop looks for.
  certtest::writeFile(w.work() / "node", "#!/bin/sh\ntouch planted-node-ran\n");
  fs::permissions(w.work() / "node", fs::perms::owner_all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + " PATH=" + c.path);
    w.env().set("CERT_FIXTURE_MODE", c.mode);
    // Restores PATH when each iteration ends, so a case's PATH never reaches the next case.
    testsupport::ScopedEnv path;
    if (!c.path.empty()) path.set("PATH", c.path);
    auto direct = run(nlohmann::json{{"file", "x"}});
    if (c.error.empty()) {
      ASSERT_TRUE(direct.ok()) << direct.error().message();
      // Mode "exact" yields 1000 bytes, which the runner returns as is.
      EXPECT_EQ(direct->size(), 1000u);  // returned, though Build would not take it
    } else {
      ASSERT_FALSE(direct.ok());
      // rfind(prefix, 0) == 0 means the message starts with the expected text; the rest may vary.
      EXPECT_EQ(direct.error().message().rfind(c.error, 0), 0u) << direct.error().message();
    }
    EXPECT_TRUE(certtest::names(w.tmp()).empty());
  }
  EXPECT_FALSE(fs::exists(w.work() / "planted-node-ran"));
}

// A script that hangs is ended, with everything it started, and the certificate is drawn
// by the built-in layout instead of holding the stamp job for ever.
TEST_F(BuildScript, AHangingScriptIsEndedAtTheTimeLimit) {
  w.env().set("CERT_FIXTURE_MODE", "hang");
  auto r = run(nlohmann::json{{"file", "x"}}, std::chrono::milliseconds(1500));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("node build.mjs: time limit of 1.5s exceeded (", 0), 0u) << r.error().message();
  EXPECT_TRUE(certtest::names(w.tmp()).empty());
  // The fixture lists the ids of the processes it started in a file beside its record.
  std::istringstream pids(certtest::readFile(record().string() + ".pids"));
  for (long pid; pids >> pid;) {
    // Gone, or a zombie waiting for a parent that is no longer there; a loaded machine may
    // take a moment to deliver the kill.
    const auto ended = [pid] {
      std::string stat = certtest::readFile("/proc/" + std::to_string(pid) + "/stat");
      // The state field comes after the last ")", since the command name in parentheses may itself
      // hold one; close + 2 skips ") ".
      const size_t close = stat.rfind(')');
      // An empty read means the process entry is gone.
      return stat.empty() || stat.substr(close + 2, 1) == "Z";
    };
    EXPECT_TRUE(testsupport::waitUntil(ended)) << "process " << pid << " still runs";
  }
}

TEST_F(BuildScript, OnlyPlacesBesideTheProgramAreSearched) {
  // Only two places are searched: the program's own folder and its parent, each with
  // registration-pdf/build.mjs.
  EXPECT_EQ(
      folders::buildScriptCandidates("/opt/quira/bin"),
      (std::vector<std::string>{"/opt/quira/bin/registration-pdf/build.mjs", "/opt/quira/registration-pdf/build.mjs"}));
  // Planted where the older search looked: around and above the working folder.
  fs::create_directories(w.work() / "a" / "b");
  certtest::ScopedCwd inner(w.work() / "a" / "b");
  for (const fs::path& planted : {w.work() / "a" / "b" / "platform" / "registration-pdf" / "build.mjs",
                                  w.work() / "platform" / "registration-pdf" / "build.mjs",
                                  w.work() / "a" / "b" / "registration-pdf" / "build.mjs"}) {
    // Each planted script would write PLANTED under the root if node ever ran it.
    certtest::writeFile(
        planted, "import fs from 'node:fs'; fs.writeFileSync('" + (w.root() / "PLANTED").string() + "', 'ran');\n");
  }
  EXPECT_EQ(pdfcert::findBuildScript(), "");
  auto r = pdfcert::buildWithNode(nlohmann::json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "registration-pdf build.mjs not found");
  // With no script found, the built-in layout still produces a certificate with its title.
  EXPECT_TRUE(hasLine(textLines(write(realistic())), "Quira Timestamp Certificate"));
  EXPECT_FALSE(fs::exists(w.root() / "PLANTED"));
  EXPECT_TRUE(certtest::names(w.tmp()).empty());
}

}  // namespace
