// The stamp job with a stand-in for the service: names, the receipt record, and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "base/json_out.h"
#include "base/text.h"
#include "job/job.h"
#include "job/names.h"
#include "platform/fs.h"
#include "quiraapi/client.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Each test sets status and answer before calling run, and httpDo returns whatever they hold at
// that moment.
class JobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME points into the temporary folder, so the default output folder is created there.
    env.set("HOME", tmp.str("home"));
    env.set("QUIRA_EXPLORER_BASE", "https://explorer.test");
    // This base URL is what the receipt record stores as base_url for the channel used by run.
    env.set("QUIRA_ZAPIER_BASE", "https://zapier.test");
    client.rArezuToken = "rArezu-test-0000000000";
    // Every request is recorded in lastRequest, so tests can check that only the digest was sent.
    client.httpDo = [this](const net::Request& req) -> base::Result<net::Response> {
      lastRequest = req;
      return net::Response{status, {}, answer};
    };
    source = write("in/Report.pdf", "%PDF-1.4 body\n");
  }
  std::string write(const std::string& rel, const std::string& content) {
    fs::create_directories((tmp.path() / rel).parent_path());
    std::ofstream(tmp.path() / rel, std::ios::binary) << content;
    return tmp.str(rel);
  }
  // An empty outPath lets the job choose names inside outDir; a non-empty one names the copy
  // directly.
  base::Result<job::Result> run(const std::string& pdf, const std::string& out, const std::string& name = "",
                                const std::string& explicitPath = "") {
    return job::run({.source = pdf,
                     .outDir = out,
                     .nameOverride = name,
                     .outPath = explicitPath,
                     .channel = auth::kZapier,
                     .client = &client});
  }
  // The names in a folder below the temporary one, sorted.
  std::vector<std::string> testFiles(const std::string& rel) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form makes a missing folder give an empty list rather than throw.
    for (fs::directory_iterator it(tmp.path() / rel, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir tmp;
  ScopedEnv env;
  quiraapi::Client client;
  net::Request lastRequest;
  int status = 200;
  std::string answer = R"({"receipt_id":"bafyREC1","created_at":"2025-03-01T14:05:09Z","merkle":"block 42"})";
  std::string source;
};

TEST_F(JobRun, ThreeResultsSideBySideThenSuffixesOnTheSecondRun) {
  const std::string out = tmp.str("out");
  auto r = run(source, out);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->originalPdf, out + "/Report.pdf");
  EXPECT_EQ(r->certificatePdf, out + "/Report-quira-timestamp-bafyREC1.pdf");
  EXPECT_EQ(r->receiptJson, out + "/Report.quira.json");
  EXPECT_EQ(*platform::readFile(r->originalPdf), "%PDF-1.4 body\n");
  EXPECT_EQ(r->sha256.size(), 64u);
  // The multihash is the hex digest with "f1220" in front, so it is 69 characters long.
  EXPECT_EQ(r->multihash, "f1220" + r->sha256);
  EXPECT_EQ(r->channel, "zapier");
  EXPECT_NE(lastRequest.body.find("\"sha256\":\"" + r->sha256 + "\""), std::string::npos);
  EXPECT_EQ(lastRequest.body.find("%PDF"), std::string::npos);  // the document never leaves
  EXPECT_EQ(platform::readFile(r->certificatePdf)->rfind("%PDF-", 0), 0u);

  // Report.pdf and Report.quira.json now exist, so all three results move to number 2 together.
  // The certificate keeps the same receipt id.
  auto again = run(source, out);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->originalPdf, out + "/Report-2.pdf");
  EXPECT_EQ(again->certificatePdf, out + "/Report-2-quira-timestamp-bafyREC1.pdf");
  EXPECT_EQ(again->receiptJson, out + "/Report-2.quira.json");
}

TEST_F(JobRun, ReceiptRecordKeysOrderAndEscaping) {
  answer = R"({"receipt_id":"id<&>","created_at":"2025-03-01T14:05:09Z","merkle":"m"})";
  const std::string src = write("in/A&B <x>.pdf", "%PDF-x");
  auto r = run(src, tmp.str("out"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  const std::string text = *platform::readFile(r->receiptJson);
  // The record has no trailing newline; 284 shows it ends at the closing brace.
  EXPECT_NE(text.back(), '\n');
  std::vector<std::string> keys;
  std::regex key(R"re(\n  "([a-z0-9_]+)": )re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
  }
  // The keys come out in alphabetical order, each indented by two spaces.
  EXPECT_EQ(keys, (std::vector<std::string>{"base_url", "byte_length", "certificate_pdf", "channel", "created_at",
                                            "document_name", "helper_version", "merkle", "multihash", "original_file",
                                            "receipt_id", "saved_at", "sha256", "status"}));
  EXPECT_NE(text.find("\"document_name\": \"A\\u0026B \\u003cx\\u003e.pdf\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"receipt_id\": \"id\\u003c\\u0026\\u003e\""), std::string::npos);
  // The stem "A&B <x>" becomes "A-B-x". The id "id<&>" becomes "id---" and then "id" once the
  // trailing dashes are trimmed.
  EXPECT_NE(text.find("\"certificate_pdf\": \"A-B-x-quira-timestamp-id.pdf\""), std::string::npos) << text;
  // 6 is the length of "%PDF-x".
  EXPECT_NE(text.find("\"byte_length\": 6,"), std::string::npos);
  EXPECT_NE(text.find("\"base_url\": \"https://zapier.test\""), std::string::npos);
  EXPECT_NE(text.find("\"helper_version\": \"0.3.6\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"("saved_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")")));
  EXPECT_NE(text.find("\"status\": \"ok\"\n}"), std::string::npos);
}

TEST_F(JobRun, NamesFromOverridesAndOddReceiptIDs) {
  // The override is kept with its space for the copy, but the record name uses the dash form.
  auto r = run(source, tmp.str("out"), "My Report");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(fs::path(r->originalPdf).filename(), "My Report.pdf");
  EXPECT_EQ(fs::path(r->receiptJson).filename(), "My-Report.quira.json");

  answer = R"({"receipt_id":"bafy/..:x"})";
  r = run(write("in/Q3 R\u00e9sum\u00e9 (final).pdf", "%PDF"), tmp.str("out"));
  ASSERT_TRUE(r.ok());
  // The copy keeps the source's file name, accents included. Only the certificate uses the
  // sanitised stem.
  EXPECT_EQ(fs::path(r->originalPdf).filename(), "Q3 R\u00e9sum\u00e9 (final).pdf");
  EXPECT_EQ(fs::path(r->certificatePdf).filename(), "Q3-R-sum-final-quira-timestamp-bafy-..-x.pdf");

  const std::string longID(300, 'z');
  answer = "{\"receipt_id\":\"" + longID + "\"}";
  r = run(source, tmp.str("out"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->receiptId, longID);
  // The file name holds only the first 180 bytes of the id, but the result and the record keep all
  // 300.
  EXPECT_EQ(fs::path(r->certificatePdf).filename(), "Report-quira-timestamp-" + std::string(180, 'z') + ".pdf");
  EXPECT_NE(platform::readFile(r->receiptJson)->find(longID), std::string::npos);
}

// The service has stamped (and charged) before the certificate is named: a name past the
// file systems' 255-byte limit must not fail the job then. The stem part is shortened, at a
// character boundary, never the receipt id.
TEST_F(JobRun, LongNamesAreShortenedSoEveryResultFits) {
  const std::string cid = "bafkreie7q3iidccmpvszul7kudcvvuavuo7u6gzlbobczuk5nqk3b4akba";
  const std::string e = "\u00e9";  // two bytes
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += e;
  const struct {
    std::string source, explicitName, receipt;
    int runs;
  } cases[] = {
      {std::string(251, 'a') + ".pdf", "", cid, 2},  // the second run adds a suffix
      {std::string(200, 'b') + ".pdf", "", std::string(300, 'z'), 1},
      {"Report.pdf", accented + ".pdf", cid, 1},  // a Save As name: the stem keeps its accents
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + c.explicitName);
    answer = "{\"receipt_id\":\"" + c.receipt + "\"}";
    const std::string src = write("in/" + c.source, "%PDF-long");
    const std::string out = tmp.str("long-out");
    // Each case starts from an empty folder so names from earlier cases cannot push its numbers.
    fs::remove_all(out);
    for (int i = 0; i < c.runs; ++i) {
      auto r = run(src, out, "", c.explicitName.empty() ? "" : out + "/" + c.explicitName);
      ASSERT_TRUE(r.ok()) << r.error().message();
      for (const std::string& p : {r->originalPdf, r->certificatePdf, r->receiptJson}) {
        const std::string name = fs::path(p).filename().string();
        EXPECT_LE(name.size(), 255u) << name;
        // A name unchanged by toValidUTF8 was not cut inside a multi-byte character.
        EXPECT_EQ(base::toValidUTF8(name), name) << "cut inside a character: " << name;
        EXPECT_TRUE(fs::exists(p)) << p;
      }
      const std::string cert = fs::path(r->certificatePdf).filename().string();
      // The whole receipt id stays; a suffix may follow when the shortened name is taken.
      EXPECT_TRUE(std::regex_search(
          cert, std::regex("-quira-timestamp-" + job::sanitizeReceiptId(c.receipt) + "(-[0-9]+)?\\.pdf$")))
          << cert;
      EXPECT_EQ(*platform::readFile(r->originalPdf), "%PDF-long");
    }
  }
}

TEST_F(JobRun, ExplicitPathReplacesAndAddsTheExtension) {
  const std::string target = write("chosen/Invoice.pdf", "old content");
  // The explicit path has no extension, so ".pdf" is added and the existing Invoice.pdf is
  // overwritten. outDir is never created.
  auto r = run(source, tmp.str("ignored"), "", tmp.str("chosen/Invoice"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->originalPdf, target);
  EXPECT_EQ(*platform::readFile(target), "%PDF-1.4 body\n");
  EXPECT_EQ(r->receiptJson, tmp.str("chosen/Invoice.quira.json"));
  EXPECT_FALSE(fs::exists(tmp.str("ignored")));
}

TEST_F(JobRun, DefaultFolderIsDocumentsUnderHome) {
  auto r = run(source, "");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->originalPdf, tmp.str("home/Documents/Quira Timestamps/Report.pdf"));
  // The default folder is readable, writable and searchable by its owner only.
  EXPECT_EQ(fs::status(tmp.str("home/Documents/Quira Timestamps")).permissions() & fs::perms::all,
            fs::perms::owner_all);
}

TEST_F(JobRun, Failures) {
  // These checks on the arguments come before any file or network work.
  EXPECT_EQ(job::run({.channel = auth::kZapier, .client = &client}).error().message(), "source PDF required");
  EXPECT_EQ(job::run({.source = source, .channel = auth::kZapier}).error().message(), "client required");
  EXPECT_EQ(run(tmp.str("in/nope.pdf"), tmp.str("out")).error().message(),
            "open " + tmp.str("in/nope.pdf") + ": no such file or directory");
  write("blocker", "x");
  // A file where a folder should be makes creating the output folder fail, and the message names
  // mkdir.
  EXPECT_NE(run(source, tmp.str("blocker/sub")).error().message().find("mkdir"), std::string::npos);

  // A refused key comes back recognisable, and the run removes the copy it made, saying which
  // numbered name it had so that a later attempt takes it again.
  write("refused/Report.quira.json", "{}");  // the first name is taken: the copy is Report-2.pdf
  status = 401;
  answer = R"({"error":"bad key"})";
  auto refused = run(source, tmp.str("refused"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(quiraapi::isAuthError(refused.error())) << refused.error().message();
  // NoReceipt carries the number the copy held, so a retry can pass it back as reservedNumber.
  ASSERT_NE(base::as<job::NoReceipt>(refused.error()), nullptr);
  EXPECT_EQ(base::as<job::NoReceipt>(refused.error())->reservedNumber, 2);
  // Only the record written before the run is left; the refused run's Report-2.pdf is gone.
  EXPECT_EQ(testFiles("refused"), std::vector<std::string>{"Report.quira.json"});

  status = 200;
  answer = R"({"created_at":"2025-03-01T14:05:09Z"})";
  // Nothing is written under an empty id. If the folder exists at all, it stays empty.
  EXPECT_EQ(run(source, tmp.str("empty")).error().message(), "stamp returned empty receipt id");
  EXPECT_TRUE(testFiles("empty").empty());

  // A receipt for another digest than the one sent is refused: nothing is written under it.
  answer = R"({"receipt_id":"bafyREC1","sha256":")" + std::string(64, 'f') + R"("})";
  auto other = run(source, tmp.str("other"));
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().message().find("is for another document"), std::string::npos) << other.error().message();
  EXPECT_TRUE(testFiles("other").empty());
}

TEST_F(JobRun, ARetryTakesTheNameItsFirstAttemptReserved) {
  write("out/Report.quira.json", "{}");
  // reservedNumber 3 is used even though number 2 is free.
  auto r = job::run(
      {.source = source, .outDir = tmp.str("out"), .reservedNumber = 3, .channel = auth::kZapier, .client = &client});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(fs::path(r->originalPdf).filename(), "Report-3.pdf");
  EXPECT_EQ(fs::path(r->receiptJson).filename(), "Report-3.quira.json");
}

// Windows opens a device for these names, with or without an extension, in any case.
TEST_F(JobRun, NamesWindowsReservesAreChangedBeforeTheServiceIsAsked) {
  const struct {
    const char* source;
    const char* copy;
    const char* record;
  } cases[] = {
      {"CON.pdf", "CON_.pdf", "CON_.quira.json"},           {"nul.pdf", "nul_.pdf", "nul_.quira.json"},
      {"Com1.pdf", "Com1_.pdf", "Com1_.quira.json"},        {"aux.tar.pdf", "aux_.tar.pdf", "aux_.tar.quira.json"},
      {"LPT9.pdf", "LPT9_.pdf", "LPT9_.quira.json"},        {"COM10.pdf", "COM10.pdf", "COM10.quira.json"},
      {"console.pdf", "console.pdf", "console.quira.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = run(write(std::string("in/") + c.source, "%PDF-dev"), tmp.str("dev"));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(fs::path(r->originalPdf).filename(), c.copy);
    EXPECT_EQ(fs::path(r->receiptJson).filename(), c.record);
  }
  // Trailing dots and spaces are trimmed.
  EXPECT_EQ(job::usableOnWindows("report. . "), "report");
  EXPECT_EQ(job::usableOnWindows("PRN"), "PRN_");
}

// What a run killed half-way left: the next run in the folder removes a copy without a
// receipt and writes the certificate of a receipt that is already on disk.
TEST_F(JobRun, TheNextRunSettlesWhatAKilledRunLeft) {
  const std::string out = tmp.str("out");
  auto first = run(source, out);
  ASSERT_TRUE(first.ok()) << first.error().message();
  // Deleting the certificate while keeping the record and a hidden ".stamping" marker mimics a run
  // killed after the receipt was saved.
  fs::remove(first->certificatePdf);  // killed after the record
  write("out/.Report.pdf.stamping", "");
  write("out/Lonely.pdf", "%PDF-lonely");  // killed before the receipt came
  write("out/.Lonely.pdf.stamping", "");
  write("out/Kept.pdf", "%PDF-kept");           // no marker: another program's file, left alone
  write("out/.Half.pdf.123.tmp", "%PDF-half");  // killed while copying, long ago
  // The temporary copy is dated one hour back, so it counts as left over from an old run.
  fs::last_write_time(tmp.path() / "out/.Half.pdf.123.tmp", fs::file_time_type::clock::now() - std::chrono::hours(1));

  auto next = run(source, out);
  ASSERT_TRUE(next.ok()) << next.error().message();
  EXPECT_TRUE(fs::exists(first->certificatePdf));
  EXPECT_FALSE(fs::exists(out + "/Lonely.pdf"));
  EXPECT_TRUE(fs::exists(out + "/Kept.pdf"));
  // The markers and the stale temporary file are all removed, so no hidden entry is left.
  for (const auto& name : testFiles("out")) EXPECT_NE(name.front(), '.') << name;
}

}  // namespace
