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
    server = new SandboxServer(
        {"-polls", "3", "tok-failing=jobfail", "tok-stuck=jobstuck", "tok-revoked=401", "tok-slow=delay=300ms"});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static quiraapi::Client client(const std::string& token) {
    quiraapi::Client c;
    c.channel = "quira";
    c.quiraBase = server->url();
    c.quiraToken = token;
    c.pollInterval = std::chrono::milliseconds(5);
    return c;
  }
  // A digest no other test submits.
  static std::string digest(char fill) { return std::string(63, '0') + fill; }
  static SandboxServer* server;
};
SandboxServer* AccountChannelLive::server = nullptr;

TEST_F(AccountChannelLive, JobCompletesAfterPollsAndLookUpsFillTheReceipt) {
  auto r = client("tok-good").stamp(digest('1'), "not sent.pdf");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_FALSE(r->receiptId.empty());
  EXPECT_FALSE(r->createdAt.empty());
  long long block = 0;
  EXPECT_TRUE(base::parseInt64(r->merkle, block) && block > 4100) << r->merkle;  // from the verify look-up
  EXPECT_EQ(r->channel, "quira");
  EXPECT_EQ(r->baseUrl, server->url());
  EXPECT_NE(r->raw.find("\"completed\""), std::string::npos) << r->raw;

  // The same digest again is answered at once as an existing receipt.
  auto again = client("tok-good").stamp(digest('1'), "x.pdf");
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(again->receiptId, r->receiptId);
  EXPECT_EQ(again->merkle, r->merkle);
  EXPECT_NE(again->raw.find("\"existing\":true"), std::string::npos) << again->raw;
}

TEST_F(AccountChannelLive, FailedJobEndsWithTheStatusBody) {
  auto r = client("tok-failing").stamp(digest('2'), "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("quira job job-", 0), 0u) << r.error().message();
  EXPECT_NE(r.error().message().find(" failed: {\"jobId\":\"job-"), std::string::npos) << r.error().message();
  EXPECT_NE(r.error().message().find("\"status\":\"failed\""), std::string::npos);
}

TEST_F(AccountChannelLive, StuckJobTimesOutWithinTheBudget) {
  auto c = client("tok-stuck");
  c.maxPolls = 4;
  auto r = c.stamp(digest('3'), "");
  ASSERT_FALSE(r.ok());
  const std::string& m = r.error().message();
  EXPECT_NE(m.find(" timed out; last={\"jobId\":\"job-"), std::string::npos) << m;
  EXPECT_NE(m.find("\"status\":\"pending\"}"), std::string::npos) << m;
  EXPECT_FALSE(quiraapi::isAuthError(r.error()));
}

TEST_F(AccountChannelLive, RejectedOrMissingTokenIsAnAuthError) {
  for (const char* token : {"tok-revoked", ""}) {
    auto r = client(token).stamp(digest('4'), "");
    ASSERT_FALSE(r.ok()) << token;
    EXPECT_TRUE(quiraapi::isAuthError(r.error())) << r.error().message();
    EXPECT_EQ(r.error().message().rfind("quira stamp HTTP 401: ", 0), 0u) << r.error().message();
  }
}

TEST_F(AccountChannelLive, SlowServiceStillAnswers) {
  auto r = client("tok-slow").stamp(digest('5'), "");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_FALSE(r->receiptId.empty());
}

}  // namespace
