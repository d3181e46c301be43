// The checks on results of real stamp jobs (a stand-in answers for the service): finding a
// document's receipt, the verdict that decides, hashing progress and the online look-up.
#include "verify/checker.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "../quiraapi/fake_service.h"
#include "job/job.h"
#include "support/scoped_env.h"
#include "verify/online.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using verify::Verdict;

// Each test gets its own temporary folder with HOME inside it, a fixed explorer base, and a
// signing-key client whose HTTP calls are answered in process.
class Checker : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", tmp.str("home"));
    env.set("QUIRA_EXPLORER_BASE", "https://explorer.test");
    client.rArezuToken = "rArezu-test-0000000000";
    client.zapierBase = "https://zapier.test";
    // Every stamp request is answered with the receipt id qtr_ followed by the running count, so a
    // test's first stamp gets qtr_1 and its second gets qtr_2.
    client.httpDo = [this](const net::Request&) -> base::Result<net::Response> {
      ++receipts;
      return net::Response{200,
                           {},
                           R"({"receipt_id":"qtr_)" + std::to_string(receipts) +
                               R"(","created_at":"2025-03-01T14:05:09Z","merkle":"42"})"};
    };
  }
  // Creates the parent folders first, so rel may name subfolders; returns the full path as text.
  std::string write(const std::string& rel, const std::string& content) {
    fs::create_directories((tmp.path() / rel).parent_path());
    std::ofstream(tmp.path() / rel, std::ios::binary) << content;
    return tmp.str(rel);
  }
  // Sources go under in/ and outputs into out/; on failure the test is marked failed and an empty
  // Result is returned, so the test goes on instead of stopping.
  job::Result stamp(const std::string& name, const std::string& content) {
    auto r = job::run(
        {.source = write("in/" + name, content), .outDir = out(), .channel = auth::kZapier, .client = &client});
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? *r : job::Result{};
  }
  // With no name this is the out folder itself, which is where the receipts are searched for by
  // digest.
  std::string out(const std::string& name = "") const { return name.empty() ? tmp.str("out") : tmp.str("out/" + name); }

  TempDir tmp;
  ScopedEnv env;
  quiraapi::Client client;
  int receipts = 0;
};

TEST_F(Checker, FindsADocumentsReceiptBesideItOrByItsDigest) {
  const job::Result report = stamp("Report.pdf", "%PDF-1.4 report\n");
  const job::Result other = stamp("Report!.pdf", "%PDF-1.4 another report\n");  // stem Report-2
  // Empty options mean no named receipt and no online look-up.
  verify::Checker checker({});

  auto beside = checker.checkDocument(report.originalPdf);
  EXPECT_EQ(beside.verdict(), Verdict::kVerified) << beside.reason();
  EXPECT_EQ(beside.receipt, report.receiptJson);
  EXPECT_EQ(beside.certificate, report.certificatePdf);
  EXPECT_EQ(beside.receiptID, "qtr_1");

  // A renamed copy: no receipt under its name, the one with its digest is found.
  fs::copy_file(report.originalPdf, out("Renamed copy.pdf"));
  auto renamed = checker.checkDocument(out("Renamed copy.pdf"));
  EXPECT_EQ(renamed.verdict(), Verdict::kVerified) << renamed.reason();
  EXPECT_EQ(renamed.receipt, report.receiptJson);

  // Report.quira.json is beside "Report!.pdf" by name but belongs to Report.pdf.
  fs::copy_file(other.originalPdf, out("Report!.pdf"));
  auto sameStem = checker.checkDocument(out("Report!.pdf"));
  EXPECT_EQ(sameStem.verdict(), Verdict::kVerified) << sameStem.reason();
  // The receipt found is the other document's, so the digest decides over a receipt that only
  // matches by name.
  EXPECT_EQ(sameStem.receipt, other.receiptJson);

  write("out/Unstamped.pdf", "%PDF-1.4 never stamped\n");
  auto none = checker.checkDocument(out("Unstamped.pdf"));
  EXPECT_EQ(none.verdict(), Verdict::kReceiptMissing);
  EXPECT_EQ(none.reason(),
            "no \"Unstamped.quira.json\" beside it, and no receipt in the folder has the document's SHA-256; name "
            "the receipt record with --receipt FILE");

  // A damaged receipt under the document's own name is reported, not passed over.
  fs::copy_file(report.originalPdf, out("Damaged.pdf"));
  write("out/Damaged.quira.json", "{\"sha256\":");
  auto damaged = verify::Checker({}).checkDocument(out("Damaged.pdf"));
  EXPECT_EQ(damaged.verdict(), Verdict::kReceiptUnreadable);
  EXPECT_EQ(damaged.reason(), "not JSON");

  // An explicit receipt pairs any copy with it; the certificate is the one beside the receipt.
  verify::Options explicitOpts;
  explicitOpts.receipt = report.receiptJson;
  // The copy under in/ shares no folder with the receipt, so only the named receipt can pair it.
  auto paired = verify::Checker(explicitOpts).checkDocument(tmp.str("in/Report.pdf"));
  EXPECT_EQ(paired.verdict(), Verdict::kVerified) << paired.reason();
  EXPECT_EQ(paired.certificate, report.certificatePdf);
}

TEST_F(Checker, TheMostSeriousFailureDecidesAndEveryCheckIsKept) {
  const job::Result r = stamp("Report.pdf", "%PDF-1.4 report\n");
  // One appended byte changes both the digest and the length, and removing the certificate adds a
  // third failure; the changed document decides the verdict, while every failed check stays in
  // o.checks in the order it ran.
  std::ofstream(r.originalPdf, std::ios::app) << "x";
  fs::remove(r.certificatePdf);
  auto o = verify::Checker({}).checkReceipt(r.receiptJson);
  EXPECT_EQ(o.verdict(), Verdict::kDocumentChanged);
  std::vector<std::string> failed;
  for (const auto& c : o.checks) {
    if (!c.ok) failed.push_back(c.name);
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"sha256", "byte_length", "certificate"}));

  // Built by hand: the verdict of the passing check is ignored, and of the two failures
  // kReceiptInconsistent outranks kCertificateNotMatching, so its detail "self" becomes the
  // reason.
  verify::Outcome mixed;
  mixed.add("certificate_link", false, "link", Verdict::kCertificateNotMatching);
  mixed.add("receipt", true, "fine", Verdict::kReceiptUnreadable);
  mixed.add("multihash", false, "self", Verdict::kReceiptInconsistent);
  EXPECT_EQ(mixed.verdict(), Verdict::kReceiptInconsistent);
  EXPECT_EQ(mixed.reason(), "self");
}

TEST_F(Checker, ReportsHashingProgressUpToTheWholeDocument) {
  // 3 << 20 is 3 MiB of filler, enough for hashing to report at least four times.
  const job::Result r = stamp("Big.pdf", "%PDF-1.4\n" + std::string(3 << 20, 'x'));
  const long long size = static_cast<long long>(fs::file_size(r.originalPdf));
  std::vector<long long> seen;
  verify::Options opts;
  opts.progress = [&](const std::string& path, long long done, long long total) {
    EXPECT_EQ(path, r.originalPdf);
    EXPECT_EQ(total, size);
    seen.push_back(done);
  };
  EXPECT_TRUE(verify::Checker(opts).checkReceipt(r.receiptJson).verified());
  ASSERT_GE(seen.size(), 4u);
  // The reported amounts never go down and end at the full file size.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), size);
}

TEST_F(Checker, OnlineAsksTheServiceOnlyForDocumentsThatPassedOffline) {
  const job::Result r = stamp("Report.pdf", "%PDF-1.4 report\n");
  const std::string lookUp = "https://api.test/api/hash/" + r.sha256;
  quiraapi_test::FakeService svc;
  quiraapi::Client account;
  account.channel = auth::kQuira;
  account.quiraBase = "https://api.test";
  account.quiraToken = "eyJ.token.sig";
  account.httpDo = svc.sender();
  verify::Options opts;
  opts.online = true;
  opts.client = &account;

  // A 200 answer listing a receipt counts as registered, and the request carries the account token
  // as a bearer token.
  svc.on("GET", lookUp, 200, R"({"sha256":"x","receipts":[{"certificate":"qtr_1","created_at":"T"}]})");
  auto registered = verify::Checker(opts).checkReceipt(r.receiptJson);
  EXPECT_EQ(registered.verdict(), Verdict::kVerified);
  ASSERT_TRUE(registered.online.has_value());
  EXPECT_EQ(registered.online->detail, "registered with the service");
  EXPECT_EQ(quiraapi_test::headerOf(svc.requests.back(), "Authorization"), "Bearer eyJ.token.sig");

  // Clearing the answers leaves the 404 as the only answer for the look-up.
  svc.answers.clear();
  svc.on("GET", lookUp, 404, R"({"error":"no receipt for this digest"})");
  EXPECT_EQ(verify::Checker(opts).checkReceipt(r.receiptJson).verdict(), Verdict::kNotRegistered);

  std::ofstream(r.originalPdf, std::ios::app) << "x";
  const size_t asked = svc.requests.size();
  // The changed document already fails offline, so no request is sent and the request count stays
  // the same.
  EXPECT_EQ(verify::Checker(opts).checkReceipt(r.receiptJson).verdict(), Verdict::kDocumentChanged);
  EXPECT_EQ(svc.requests.size(), asked);
}

TEST_F(Checker, AFolderOnWorkerThreadsReportsInNameOrderOnTheCallersThread) {
  std::vector<job::Result> stamped;
  // Two-digit numbers make name order match stamp order, from "Doc 00.pdf" to "Doc 11.pdf".
  for (int i = 0; i < 12; ++i)
    stamped.push_back(stamp(fmt::format("Doc {:02}.pdf", i), fmt::format("%PDF-1.4 {}\n", i)));
  std::ofstream(stamped[5].originalPdf, std::ios::app) << "x";

  // Several workers ask at once, so the stand-in service answers under a lock of its own.
  std::mutex mu;
  std::set<std::string> asked;
  quiraapi::Client account;
  account.channel = auth::kQuira;
  account.quiraBase = "https://api.test";
  account.quiraToken = "eyJ.token.sig";
  // The lock is needed because several workers call this at once; the set keeps each distinct URL
  // asked.
  account.httpDo = [&](const net::Request& req) -> base::Result<net::Response> {
    std::lock_guard<std::mutex> lock(mu);
    asked.insert(req.url);
    return net::Response{200, {}, R"({"receipts":[{"certificate":"qtr_1"}]})"};
  };
  std::atomic<int> progressCalls{0};
  verify::Options opts;
  opts.workers = 3;
  opts.online = true;
  opts.client = &account;
  opts.progress = [&](const std::string&, long long, long long) { ++progressCalls; };

  const auto caller = std::this_thread::get_id();
  std::vector<verify::Outcome> seen;
  // Even with three workers the callback runs on the calling thread, once per document, in name
  // order.
  verify::Checker(opts).checkPath(out(), [&](const verify::Outcome& o) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    seen.push_back(o);
  });
  ASSERT_EQ(seen.size(), stamped.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].receipt, stamped[i].receiptJson);
    EXPECT_EQ(seen[i].verdict(), i == 5 ? Verdict::kDocumentChanged : Verdict::kVerified) << seen[i].reason();
    EXPECT_EQ(seen[i].online.has_value(), i != 5);
  }
  // Eleven look-ups: one for each document except the changed one.
  EXPECT_EQ(asked.size(), stamped.size() - 1);
  EXPECT_EQ(asked.count("https://api.test/api/hash/" + stamped[5].sha256), 0u);
  // Progress is reported at least once per document.
  EXPECT_GE(progressCalls.load(), static_cast<int>(stamped.size()));
}

TEST(CheckOnline, TellsAnUnreachableServiceFromAnUnknownDigest) {
  ScopedEnv env;
  env.set("QUIRA_EXPLORER_BASE", "https://explorer.test");
  const std::string sha(64, 'a');
  const std::string lookUp = "https://api.test/api/hash/" + sha;
  using Status = verify::OnlineAnswer::Status;
  struct Case {
    // A status of 0 makes the sender return an error instead of a response.
    int status;  // 0: the request cannot be sent
    std::string body;
    Status want;
    std::string detail;
  };
  // A top-level certificate is named in the detail ahead of the list; an empty list and a 404 both
  // mean not registered; a 401 is told apart from other failures as a refused token.
  const std::vector<Case> cases = {
      {200, R"({"receipts":[{"certificate":"R1"}]})", Status::kRegistered, "registered with the service"},
      {200, R"({"certificate":"R0","receipts":[{"certificate":"R9"}]})", Status::kRegistered,
       "registered with the service under receipt R0"},
      {200, R"({"receipts":[]})", Status::kNotRegistered, "the service has no receipt for the digest"},
      {404, R"({"error":"no receipt"})", Status::kNotRegistered, "the service has no receipt for the digest"},
      {503, "<html>down</html>", Status::kUnreachable,
       "the service could not be asked: quira look-up HTTP 503: <html>down</html>"},
      {401, R"({"error":"bad token"})", Status::kUnreachable,
       "the service refused the account token: quira look-up HTTP 401: {\"error\":\"bad token\"}"},
      {0, "", Status::kUnreachable, "the service could not be asked: connect: connection refused"},
  };
  for (const Case& c : cases) {
    quiraapi::Client client;
    client.quiraBase = "https://api.test";
    std::string asked;
    client.httpDo = [&c, &asked](const net::Request& req) -> base::Result<net::Response> {
      asked = req.method + " " + req.url;
      if (c.status == 0) return base::Error("connect: connection refused");
      return net::Response{c.status, {}, c.body};
    };
    // The lookup URL is built from the explorer base, the receipt id and the digest whatever the
    // service answers.
    const verify::OnlineAnswer a = verify::checkOnline(&client, sha, "R1");
    EXPECT_EQ(asked, "GET " + lookUp);
    EXPECT_EQ(a.status, c.want) << c.body;
    EXPECT_EQ(a.detail, c.detail);
    EXPECT_EQ(a.lookupURL, "https://explorer.test/time?receipt=R1&sha256=" + sha);
  }
  // With no client nothing is sent, and the detail points to the public lookup page instead.
  const verify::OnlineAnswer offline = verify::checkOnline(nullptr, sha, "R1");
  EXPECT_EQ(offline.status, Status::kNotAsked);
  EXPECT_EQ(offline.detail,
            "checking online needs an account session, which a signing key is not; the certificate links to the "
            "public lookup page: https://explorer.test/time?receipt=R1&sha256=" +
                sha);
}

}  // namespace
