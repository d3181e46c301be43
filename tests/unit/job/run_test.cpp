// The stamp job with a stand-in for the service: names, the receipt record, and errors.
#include "job/job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/json_out.h"
#include "base/text.h"
#include "job/names.h"
#include "platform/fs.h"
#include "quiraapi/client.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class JobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", tmp_.str("home"));
    env_.set("QUIRA_EXPLORER_BASE", "https://explorer.test");
    env_.set("QUIRA_ZAPIER_BASE", "https://zapier.test");
    client_.RArezuToken = "rArezu-test-0000000000";
    client_.HTTPDo = [this](const net::Request& req) -> base::Result<net::Response> {
      lastRequest_ = req;
      return net::Response{status_, {}, answer_};
    };
    source_ = write("in/Report.pdf", "%PDF-1.4 body\n");
  }
  std::string write(const std::string& rel, const std::string& content) {
    fs::create_directories((tmp_.path() / rel).parent_path());
    std::ofstream(tmp_.path() / rel, std::ios::binary) << content;
    return tmp_.str(rel);
  }
  base::Result<job::Result> run(const std::string& source, const std::string& out, const std::string& name = "",
                                const std::string& explicitPath = "") {
    return job::Run(source, out, name, explicitPath, auth::kZapier, &client_, "");
  }
  TempDir tmp_;
  ScopedEnv env_;
  quiraapi::Client client_;
  net::Request lastRequest_;
  int status_ = 200;
  std::string answer_ = R"({"receipt_id":"bafyREC1","created_at":"2025-03-01T14:05:09Z","merkle":"block 42"})";
  std::string source_;
};

TEST_F(JobRun, ThreeResultsSideBySideThenSuffixesOnTheSecondRun) {
  const std::string out = tmp_.str("out");
  auto r = run(source_, out);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->OriginalPDF, out + "/Report.pdf");
  EXPECT_EQ(r->CertificatePDF, out + "/Report-quira-timestamp-bafyREC1.pdf");
  EXPECT_EQ(r->ReceiptJSON, out + "/Report.quira.json");
  EXPECT_EQ(*platform::readFile(r->OriginalPDF), "%PDF-1.4 body\n");
  EXPECT_EQ(r->SHA256.size(), 64u);
  EXPECT_EQ(r->Multihash, "f1220" + r->SHA256);
  EXPECT_EQ(r->Channel, "zapier");
  EXPECT_NE(lastRequest_.body.find("\"sha256\":\"" + r->SHA256 + "\""), std::string::npos);
  EXPECT_EQ(lastRequest_.body.find("%PDF"), std::string::npos);  // the document never leaves
  EXPECT_EQ(platform::readFile(r->CertificatePDF)->rfind("%PDF-", 0), 0u);

  auto again = run(source_, out);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->OriginalPDF, out + "/Report-2.pdf");
  EXPECT_EQ(again->CertificatePDF, out + "/Report-2-quira-timestamp-bafyREC1.pdf");
  EXPECT_EQ(again->ReceiptJSON, out + "/Report-2.quira.json");
}

TEST_F(JobRun, ReceiptRecordKeysOrderAndEscaping) {
  answer_ = R"({"receipt_id":"id<&>","created_at":"2025-03-01T14:05:09Z","merkle":"m"})";
  const std::string src = write("in/A&B <x>.pdf", "%PDF-x");
  auto r = run(src, tmp_.str("out"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  const std::string text = *platform::readFile(r->ReceiptJSON);
  EXPECT_NE(text.back(), '\n');
  std::vector<std::string> keys;
  std::regex key(R"re(\n  "([a-z0-9_]+)": )re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"base_url", "byte_length", "certificate_pdf", "channel", "created_at",
                                            "document_name", "helper_version", "merkle", "multihash", "original_file",
                                            "receipt_id", "saved_at", "sha256", "status"}));
  EXPECT_NE(text.find("\"document_name\": \"A\\u0026B \\u003cx\\u003e.pdf\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"receipt_id\": \"id\\u003c\\u0026\\u003e\""), std::string::npos);
  EXPECT_NE(text.find("\"certificate_pdf\": \"A-B-x-quira-timestamp-id.pdf\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"byte_length\": 6,"), std::string::npos);
  EXPECT_NE(text.find("\"base_url\": \"https://zapier.test\""), std::string::npos);
  EXPECT_NE(text.find("\"helper_version\": \"0.3.6\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"("saved_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")")));
  EXPECT_NE(text.find("\"status\": \"ok\"\n}"), std::string::npos);
}

TEST_F(JobRun, NamesFromOverridesAndOddReceiptIDs) {
  auto r = run(source_, tmp_.str("out"), "My Report");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(fs::path(r->OriginalPDF).filename(), "My Report.pdf");
  EXPECT_EQ(fs::path(r->ReceiptJSON).filename(), "My-Report.quira.json");

  answer_ = R"({"receipt_id":"bafy/..:x"})";
  r = run(write("in/Q3 R\u00e9sum\u00e9 (final).pdf", "%PDF"), tmp_.str("out"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(fs::path(r->OriginalPDF).filename(), "Q3 R\u00e9sum\u00e9 (final).pdf");
  EXPECT_EQ(fs::path(r->CertificatePDF).filename(), "Q3-R-sum-final-quira-timestamp-bafy-..-x.pdf");

  const std::string longID(300, 'z');
  answer_ = "{\"receipt_id\":\"" + longID + "\"}";
  r = run(source_, tmp_.str("out"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ReceiptID, longID);
  EXPECT_EQ(fs::path(r->CertificatePDF).filename(), "Report-quira-timestamp-" + std::string(180, 'z') + ".pdf");
  EXPECT_NE(platform::readFile(r->ReceiptJSON)->find(longID), std::string::npos);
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
    answer_ = "{\"receipt_id\":\"" + c.receipt + "\"}";
    const std::string src = write("in/" + c.source, "%PDF-long");
    const std::string out = tmp_.str("long-out");
    fs::remove_all(out);
    for (int i = 0; i < c.runs; ++i) {
      auto r = run(src, out, "", c.explicitName.empty() ? "" : out + "/" + c.explicitName);
      ASSERT_TRUE(r.ok()) << r.error().message();
      for (const std::string& p : {r->OriginalPDF, r->CertificatePDF, r->ReceiptJSON}) {
        const std::string name = fs::path(p).filename().string();
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_EQ(base::toValidUTF8(name), name) << "cut inside a character: " << name;
        EXPECT_TRUE(fs::exists(p)) << p;
      }
      const std::string cert = fs::path(r->CertificatePDF).filename().string();
      // The whole receipt id stays; a suffix may follow when the shortened name is taken.
      EXPECT_TRUE(std::regex_search(cert, std::regex("-quira-timestamp-" + job::SanitizeReceiptID(c.receipt) +
                                                      "(-[0-9]+)?\\.pdf$")))
          << cert;
      EXPECT_EQ(*platform::readFile(r->OriginalPDF), "%PDF-long");
    }
  }
}

TEST_F(JobRun, ExplicitPathReplacesAndAddsTheExtension) {
  const std::string target = write("chosen/Invoice.pdf", "old content");
  auto r = run(source_, tmp_.str("ignored"), "", tmp_.str("chosen/Invoice"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->OriginalPDF, target);
  EXPECT_EQ(*platform::readFile(target), "%PDF-1.4 body\n");
  EXPECT_EQ(r->ReceiptJSON, tmp_.str("chosen/Invoice.quira.json"));
  EXPECT_FALSE(fs::exists(tmp_.str("ignored")));
}

TEST_F(JobRun, DefaultFolderIsDocumentsUnderHome) {
  auto r = run(source_, "");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->OriginalPDF, tmp_.str("home/Documents/Quira Timestamps/Report.pdf"));
  EXPECT_EQ(fs::status(tmp_.str("home/Documents/Quira Timestamps")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(JobRun, Failures) {
  EXPECT_EQ(job::Run("", "", "", "", auth::kZapier, &client_, "").error().message(), "source PDF required");
  EXPECT_EQ(job::Run(source_, "", "", "", auth::kZapier, nullptr, "").error().message(), "client required");
  EXPECT_EQ(run(tmp_.str("in/nope.pdf"), tmp_.str("out")).error().message(),
            "open " + tmp_.str("in/nope.pdf") + ": no such file or directory");
  write("blocker", "x");
  EXPECT_NE(run(source_, tmp_.str("blocker/sub")).error().message().find("mkdir"), std::string::npos);

  // A refused key comes back recognisable; the copy stays behind, no certificate or record.
  status_ = 401;
  answer_ = R"({"error":"bad key"})";
  auto refused = run(source_, tmp_.str("refused"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(quiraapi::IsAuthError(refused.error())) << refused.error().message();
  EXPECT_TRUE(fs::exists(tmp_.str("refused/Report.pdf")));
  EXPECT_FALSE(fs::exists(tmp_.str("refused/Report.quira.json")));

  status_ = 200;
  answer_ = R"({"created_at":"2025-03-01T14:05:09Z"})";
  EXPECT_EQ(run(source_, tmp_.str("empty")).error().message(), "stamp returned empty receipt id");
}

}  // namespace
