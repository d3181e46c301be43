// The account channel over real HTTP: submit, polling and look-ups against the sandbox
// service, with failing and stuck jobs chosen per account token.
#include <gtest/gtest.h>

#include "base/text.h"
#include "cli/sandbox_server.h"
#include "quiraapi/client.h"

namespace {

using testing_cli::SandboxServer;

class AccountChannelLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SandboxServer({"-polls", "3", "tok-failing=jobfail", "tok-stuck=jobstuck", "tok-revoked=401",
                                "tok-slow=delay=300ms"});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static quiraapi::Client client(const std::string& token) {
    quiraapi::Client c;
    c.Channel = "quira";
    c.QuiraBase = server->url();
    c.QuiraToken = token;
    c.PollInterval = std::chrono::milliseconds(5);
    return c;
  }
  // A digest no other test submits.
  static std::string digest(char fill) { return std::string(63, '0') + fill; }
  static SandboxServer* server;
};
SandboxServer* AccountChannelLive::server = nullptr;

TEST_F(AccountChannelLive, JobCompletesAfterPollsAndLookUpsFillTheReceipt) {
  auto r = client("tok-good").Stamp(digest('1'), "not sent.pdf");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_FALSE(r->ReceiptID.empty());
  EXPECT_FALSE(r->CreatedAt.empty());
  long long block = 0;
  EXPECT_TRUE(base::parseInt64(r->Merkle, block) && block > 4100) << r->Merkle;  // from the verify look-up
  EXPECT_EQ(r->Channel, "quira");
  EXPECT_EQ(r->BaseURL, server->url());
  EXPECT_NE(r->Raw.find("\"completed\""), std::string::npos) << r->Raw;

  // The same digest again is answered at once as an existing receipt.
  auto again = client("tok-good").Stamp(digest('1'), "x.pdf");
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(again->ReceiptID, r->ReceiptID);
  EXPECT_EQ(again->Merkle, r->Merkle);
  EXPECT_NE(again->Raw.find("\"existing\":true"), std::string::npos) << again->Raw;
}

TEST_F(AccountChannelLive, FailedJobEndsWithTheStatusBody) {
  auto r = client("tok-failing").Stamp(digest('2'), "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("quira job job-", 0), 0u) << r.error().message();
  EXPECT_NE(r.error().message().find(" failed: {\"jobId\":\"job-"), std::string::npos) << r.error().message();
  EXPECT_NE(r.error().message().find("\"status\":\"failed\""), std::string::npos);
}

TEST_F(AccountChannelLive, StuckJobTimesOutWithinTheBudget) {
  auto c = client("tok-stuck");
  c.MaxPolls = 4;
  auto r = c.Stamp(digest('3'), "");
  ASSERT_FALSE(r.ok());
  const std::string& m = r.error().message();
  EXPECT_NE(m.find(" timed out; last={\"jobId\":\"job-"), std::string::npos) << m;
  EXPECT_NE(m.find("\"status\":\"pending\"}"), std::string::npos) << m;
  EXPECT_FALSE(quiraapi::IsAuthError(r.error()));
}

TEST_F(AccountChannelLive, RejectedOrMissingTokenIsAnAuthError) {
  for (const char* token : {"tok-revoked", ""}) {
    auto r = client(token).Stamp(digest('4'), "");
    ASSERT_FALSE(r.ok()) << token;
    EXPECT_TRUE(quiraapi::IsAuthError(r.error())) << r.error().message();
    EXPECT_EQ(r.error().message().rfind("quira stamp HTTP 401: ", 0), 0u) << r.error().message();
  }
}

TEST_F(AccountChannelLive, SlowServiceStillAnswers) {
  auto r = client("tok-slow").Stamp(digest('5'), "");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_FALSE(r->ReceiptID.empty());
}

}  // namespace
