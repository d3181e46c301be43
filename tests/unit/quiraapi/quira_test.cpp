// The account channel against a scripted service: immediate answers, polling, look-ups
// and the errors that end a job.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "quiraapi/client.h"
#include "quiraapi/exchange.h"

namespace {

using quiraapi_test::FakeService;
using quiraapi_test::headerOf;

// kSHA is 64 hex characters. It is the digest every stamp sends, and it appears in the hash
// look-up URL.
const std::string kSHA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kBase = "https://api.test";
const std::string kSubmit = kBase + "/api/timestamp";
const std::string kStatus = kBase + "/api/status/job-7";
const std::string kHash = kBase + "/api/hash/" + kSHA;
const std::string kVerify = kBase + "/api/verify";

class AccountChannel : public ::testing::Test {
 protected:
  AccountChannel() {
    client.channel = "quira";
    // The base is given with a trailing slash. The scripted URLs have no double slash, and baseUrl
    // is expected as kBase, so the client must drop that slash.
    client.quiraBase = kBase + "/";
    client.quiraToken = "eyJ.token.sig";
    client.httpDo = svc.sender();
    // A one-microsecond pause keeps the polling tests fast. The budget of five polls fixes the
    // counts in the time-out cases.
    client.pollInterval = std::chrono::microseconds(1);
    client.maxPolls = 5;
  }
  base::Result<quiraapi::Receipt> stamp() { return client.stamp(kSHA, "ignored.pdf"); }
  FakeService svc;
  quiraapi::Client client;
};

// A 202 with a jobId leads to four requests in order: submit, status, hash look-up, and verify.
// The look-up fills the creation time and verify fills the block hash. The submit body carries the
// digest both as data and as digest, with SHA256 and restamp false. The request has no User-Agent
// or billing header.
TEST_F(AccountChannel, SubmitShapeAndBearerOnEveryRequest) {
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  svc.on("GET", kStatus, 200, R"({"status":"completed","result":"R1"})");
  svc.on("GET", kHash, 200, R"({"receipts":[{"certificate":"R1","created_at":"T"}]})");
  svc.on("POST", kVerify, 200, R"({"blockHash":"H"})");
  ASSERT_TRUE(stamp().ok());
  ASSERT_EQ(svc.requests.size(), 4u);
  const auto& submit = svc.requests[0];
  EXPECT_EQ(submit.body, R"({"data":")" + kSHA + R"(","digest":")" + kSHA + R"(","hashAlg":"SHA256","restamp":false})");
  EXPECT_EQ(headerOf(submit, "Content-Type"), "application/json");
  EXPECT_EQ(headerOf(submit, "User-Agent"), "<absent>");
  EXPECT_EQ(headerOf(submit, "x-billing-channel"), "<absent>");
  EXPECT_EQ(svc.requests[1].method, "GET");
  // Verify is sent the certificate that the status result produced.
  EXPECT_EQ(svc.requests[3].body, R"({"certificate":"R1"})");
  for (const auto& req : svc.requests) EXPECT_EQ(headerOf(req, "Authorization"), "Bearer eyJ.token.sig") << req.url;

  // With an empty token, the Authorization header is left out instead of being sent empty.
  client.quiraToken = "";
  svc.requests.clear();
  ASSERT_TRUE(stamp().ok());
  for (const auto& req : svc.requests) EXPECT_EQ(headerOf(req, "Authorization"), "<absent>") << req.url;
}

// A 200 submit that already holds a certificate, a time and a block hash finishes in one request.
TEST_F(AccountChannel, CertificateAnswersAtOnceAndLooksUpOnlyWhatIsMissing) {
  svc.on("POST", kSubmit, 200, R"({"certificate":"C1","completedAt":"T","blockHash":"H","jobId":"job-7"})");
  auto full = stamp();
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->receiptId, "C1");
  EXPECT_EQ(full->channel, "quira");
  EXPECT_EQ(full->baseUrl, kBase);
  EXPECT_EQ(svc.requests.size(), 1u);  // nothing missing: no polling, no look-up

  svc.answers.clear();
  svc.requests.clear();
  // With only a certificate, there is no polling. The hash look-up supplies the time and verify
  // supplies the block index, which is rendered "4096". raw stays the submit body.
  svc.on("POST", kSubmit, 200, R"({"certificate":"C1"})");
  svc.on("GET", kHash, 200, R"({"timestamp":"T-hash"})");
  svc.on("POST", kVerify, 200, R"({"blockIndex":4096})");
  auto partial = stamp();
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->createdAt, "T-hash");
  EXPECT_EQ(partial->merkle, "4096");  // a numeric block index printed without decimals
  EXPECT_EQ(partial->raw, R"({"certificate":"C1"})");
  EXPECT_EQ(svc.count("GET", kStatus), 0);
}

// An immediate answer needs a receipt id plus an existing value that is truthy. The string "False"
// counts as truthy, but the numbers 1 and "0" do not. Otherwise the client polls and takes R2 from
// the status result. The last case polls because it has no receipt id.
TEST_F(AccountChannel, ImmediateAnswerNeedsReceiptAndExistingOrCertificate) {
  struct Case {
    const char* submit;
    bool polls;
  };
  const std::vector<Case> cases = {
      {R"({"receipt_id":"R","existing":"true","completedAt":"T","merkle":"M"})", false},
      {R"({"receipt_id":"R","existing":"False","completedAt":"T","merkle":"M"})", false},
      {R"({"receipt_id":"R","existing":true,"completedAt":"T","merkle":"M"})", false},
      {R"({"receipt_id":"R","existing":1,"jobId":"job-7"})", true},
      {R"({"receipt_id":"R","existing":"0","jobId":"job-7"})", true},
      {R"({"existing":true,"jobId":"job-7"})", true},
  };
  for (const auto& c : cases) {
    svc.answers.clear();
    svc.requests.clear();
    svc.on("POST", kSubmit, 200, c.submit);
    svc.on("GET", kStatus, 200, R"({"status":"done","result":"R2","completedAt":"T","merkle":"M"})");
    auto r = stamp();
    ASSERT_TRUE(r.ok()) << c.submit << ": " << r.error().message();
    EXPECT_EQ(svc.count("GET", kStatus) > 0, c.polls) << c.submit;
    EXPECT_EQ(r->receiptId, c.polls ? "R2" : "R") << c.submit;
  }
}

// "PENDING" keeps polling and "Completed" ends it, so status is compared without case. result R9
// is chosen over certificate C, and raw is the final status body.
TEST_F(AccountChannel, StatusIsCaseInsensitiveAndResultWins) {
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  svc.on("GET", kStatus, 200, R"({"status":"PENDING"})");
  svc.on("GET", kStatus, 200,
         R"({"status":"Completed","result":"R9","certificate":"C","completedAt":"T","blockHash":"H"})");
  auto r = stamp();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->receiptId, "R9");
  EXPECT_EQ(svc.count("GET", kStatus), 2);
  EXPECT_EQ(r->raw, R"({"status":"Completed","result":"R9","certificate":"C","completedAt":"T","blockHash":"H"})");
}

// The metadata values 812 and T-md replace the top-level blockHash and completedAt. Since every
// fact is then present, no hash look-up is made.
TEST_F(AccountChannel, MetadataTakesPrecedence) {
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  svc.on(
      "GET", kStatus, 200,
      R"({"status":"done","result":"R","blockHash":"H","completedAt":"T0","metadata":{"blockIndex":"812","timestamp":"T-md"}})");
  auto r = stamp();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->merkle, "812");
  EXPECT_EQ(r->createdAt, "T-md");
  EXPECT_EQ(svc.count("GET", kHash), 0);
}

// A completed status with no result takes its receipt id from the hash look-up. The time comes
// from the status body.
TEST_F(AccountChannel, CompletedWithoutResultUsesTheDigestLookUpOrKeepsPolling) {
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  svc.on("GET", kStatus, 200, R"({"status":"completed","completedAt":"T"})");
  svc.on("GET", kHash, 200, R"({"certificate":"C-from-hash","blockHash":"H"})");
  auto found = stamp();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->receiptId, "C-from-hash");
  EXPECT_EQ(found->createdAt, "T");

  svc.answers.clear();
  svc.requests.clear();
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  // When the look-up always 404s, each of the five polls tries it once. The error then quotes the
  // last status body.
  svc.on("GET", kStatus, 200, R"({"status":"completed"})");
  auto none = stamp();  // the digest look-up is not scripted: 404
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), R"(quira job job-7 timed out; last={"status":"completed"})");
  EXPECT_EQ(svc.count("GET", kStatus), 5);
  EXPECT_EQ(svc.count("GET", kHash), 5);
}

// A 502 page and a 401 while polling are not fatal; the repeated "processing" answer then exhausts
// the budget. The resulting time-out is not an auth error even though a 401 was seen.
TEST_F(AccountChannel, ErrorPagesAndRefusalsWhilePollingJustKeepPolling) {
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  svc.on("GET", kStatus, 502, "<html><body>Bad Gateway</body></html>");
  svc.on("GET", kStatus, 401, R"({"error":"token expired"})");
  svc.on("GET", kStatus, 200, R"({"status":"processing"})");
  auto r = stamp();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), R"(quira job job-7 timed out; last={"status":"processing"})");
  EXPECT_FALSE(quiraapi::isAuthError(r.error()));
}

// Status "failed" or "ERROR" (in any case) ends the job. The error quotes the body cut to 400
// bytes with the mark, since the 500-byte detail makes it longer.
TEST_F(AccountChannel, FailedJobsAndMissingJobId) {
  for (const char* status : {"failed", "ERROR"}) {
    svc.answers.clear();
    svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
    const std::string body = std::string(R"({"status":")") + status + R"(","detail":")" + std::string(500, 'd') + "\"}";
    svc.on("GET", kStatus, 200, body);
    auto r = stamp();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "quira job job-7 failed: " + body.substr(0, 400) + "\u2026");
  }
  // A 200 submit that is not an immediate answer and has no jobId fails, quoting the whole reply.
  svc.answers.clear();
  svc.on("POST", kSubmit, 200, R"({"receipt_id":"R","status":"queued"})");
  auto r = stamp();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), R"(quira stamp: missing jobId in {"receipt_id":"R","status":"queued"})");
}

// A non-2xx submit becomes an HTTP error with the status and body, and isAuthError recognises 403.
TEST_F(AccountChannel, SubmitRefusalIsAnHTTPError) {
  svc.on("POST", kSubmit, 403, R"({"error":"forbidden"})");
  auto r = stamp();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), R"(quira stamp HTTP 403: {"error":"forbidden"})");
  EXPECT_TRUE(quiraapi::isAuthError(r.error()));
}

// Unlike HTTP errors, a transport error on a status request ends polling after one call. The same
// error object is returned unchanged.
TEST_F(AccountChannel, StatusTransportErrorStopsPolling) {
  int statusCalls = 0;
  const base::Error down("GET https://api.test/api/status/job-7: Connection reset");
  client.httpDo = [&](const net::Request& req) -> base::Result<net::Response> {
    if (req.method == "POST") return net::Response{202, {}, R"({"jobId":"job-7"})"};
    ++statusCalls;
    return down;
  };
  auto r = stamp();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().same(down));
  EXPECT_EQ(statusCalls, 1);
}

// A budget of zero means the default of 80 status requests.
TEST_F(AccountChannel, PollBudgetDefaultsTo80) {
  client.maxPolls = 0;
  svc.on("POST", kSubmit, 202, R"({"jobId":"job-7"})");
  svc.on("GET", kStatus, 200, R"({"status":"pending"})");
  ASSERT_FALSE(stamp().ok());
  EXPECT_EQ(svc.count("GET", kStatus), 80);
}

// A zero interval means a default pause of at least 250 ms before every status request, the first
// included. Three sends here are one submit and two polls.
TEST_F(AccountChannel, DefaultPauseComesBeforeEveryStatusRequest) {
  client.pollInterval = std::chrono::nanoseconds(0);
  client.maxPolls = 2;
  std::vector<std::chrono::steady_clock::time_point> sent;
  client.httpDo = [&](const net::Request& req) -> base::Result<net::Response> {
    sent.push_back(std::chrono::steady_clock::now());
    if (req.method == "POST") return net::Response{202, {}, R"({"jobId":"job-7"})"};
    return net::Response{200, {}, R"({"status":"pending"})"};
  };
  ASSERT_FALSE(stamp().ok());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_GE(sent[1] - sent[0], std::chrono::milliseconds(250));
  EXPECT_GE(sent[2] - sent[1], std::chrono::milliseconds(250));
}

// A look-up answered with 500 is ignored even though its body has fields, and a verify reply that
// is not JSON is ignored too. Both requests are still made, and the receipt comes back unchanged.
TEST_F(AccountChannel, EnrichIgnoresFailedLookUps) {
  quiraapi::Receipt in;
  in.receiptId = "R";
  in.sha256 = kSHA;
  svc.on("GET", kHash, 500, R"({"certificate":"other","completedAt":"T"})");
  svc.on("POST", kVerify, 200, "not json");
  const auto out = quiraapi::enrichFromHash(client, kBase, in);
  EXPECT_EQ(out.receiptId, "R");
  EXPECT_EQ(out.createdAt, "");
  EXPECT_EQ(out.merkle, "");
  EXPECT_EQ(svc.requests.size(), 2u);
}

}  // namespace
