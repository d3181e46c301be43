// The key channel over real HTTP: the client against the sandbox service on loopback,
// with refusals and broken answers chosen per signing key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/sandbox_server.h"
#include "quiraapi/client.h"

namespace {

using testing_cli::SandboxServer;

const std::string kGood = "rArezu-good-0123456789abcdef";
const std::string kSHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

class KeyChannelLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SandboxServer({"rArezu-revoked-00000000000=401", "rArezu-unpaid-000000000000=403",
                                "rArezu-broken-000000000000=500", "rArezu-gateway-00000000000=html",
                                "rArezu-garbled-00000000000=malformed", "rArezu-badpdf-000000000000=badpdf"});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static base::Result<quiraapi::Receipt> stamp(const std::string& key) {
    quiraapi::Client c;
    c.channel = "zapier";
    c.zapierBase = server->url() + "/";
    c.rArezuToken = key;
    return c.stamp(kSHA, "Quarterly report.pdf");
  }
  static SandboxServer* server;
};
SandboxServer* KeyChannelLive::server = nullptr;

TEST_F(KeyChannelLive, ReceiptsCarryIncreasingBlocksAndTheAttachedPDF) {
  auto first = stamp(kGood);
  auto second = stamp(kGood);
  ASSERT_TRUE(first.ok()) << first.error().message();
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_FALSE(first->receiptId.empty());
  EXPECT_NE(first->receiptId, second->receiptId);
  EXPECT_EQ(first->baseUrl, server->url());
  EXPECT_EQ(first->channel, "zapier");
  EXPECT_EQ(first->sha256, kSHA);
  EXPECT_EQ(first->merkle.size(), 64u);
  EXPECT_EQ(first->pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(first->pdf.find(first->receiptId), std::string::npos);
  EXPECT_EQ(first->pdfFilename, "Quarterly report.pdf-" + first->receiptId + ".pdf");
  const auto block = [](const quiraapi::Receipt& r) { return nlohmann::json::parse(r.raw).at("block").get<int>(); };
  EXPECT_EQ(block(*second), block(*first) + 1);
}

TEST_F(KeyChannelLive, RefusedKeysAreAuthErrorsOtherFailuresAreNot) {
  struct Case {
    std::string key;
    int status;
    bool auth;
  };
  const std::vector<Case> cases = {
      {"rArezu-revoked-00000000000", 401, true},  {"rArezu-unpaid-000000000000", 403, true},
      {"rArezu-broken-000000000000", 500, false}, {"", 401, true},  // no key header at all
      {"sk-live-0123456789abcdef", 401, true},                      // not a signing key
  };
  for (const auto& c : cases) {
    auto r = stamp(c.key);
    ASSERT_FALSE(r.ok()) << c.key;
    const auto* e = base::as<quiraapi::HTTPError>(r.error());
    ASSERT_NE(e, nullptr) << r.error().message();
    EXPECT_EQ(e->status, c.status) << c.key;
    EXPECT_EQ(quiraapi::isAuthError(r.error()), c.auth) << c.key;
    EXPECT_EQ(r.error().message().rfind("zapier stamp HTTP " + std::to_string(c.status) + ": {\"error\":", 0), 0u)
        << r.error().message();
    if (!c.key.empty()) {
      EXPECT_EQ(r.error().message().find(c.key), std::string::npos);
    }
  }
}

TEST_F(KeyChannelLive, HTMLErrorPageIsCutTo400Bytes) {
  auto r = stamp("rArezu-gateway-00000000000");
  ASSERT_FALSE(r.ok());
  const auto* e = base::as<quiraapi::HTTPError>(r.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->status, 502);
  EXPECT_EQ(e->body.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(e->body.size(), 400 + std::string("\u2026").size());
  EXPECT_EQ(r.error().message(), "zapier stamp HTTP 502: " + e->body);
  EXPECT_FALSE(quiraapi::isAuthError(r.error()));
}

TEST_F(KeyChannelLive, MalformedAnswerGivesAnEmptyReceiptNotAnError) {
  auto r = stamp("rArezu-garbled-00000000000");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->receiptId, "");
  EXPECT_FALSE(r->createdAt.empty());
  EXPECT_FALSE(r->raw.empty());
}

TEST_F(KeyChannelLive, BrokenAttachmentIsAPDFBase64Error) {
  auto r = stamp("rArezu-badpdf-000000000000");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "pdfBase64: illegal base64 data at input byte 7");
}

TEST_F(KeyChannelLive, UnreachableServiceIsATransportError) {
  quiraapi::Client c;
  c.channel = "zapier";
  c.zapierBase = "http://127.0.0.1:1";
  c.rArezuToken = kGood;
  auto r = c.stamp(kSHA, "d.pdf");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(base::as<quiraapi::HTTPError>(r.error()), nullptr);
  EXPECT_EQ(r.error().message().rfind("POST http://127.0.0.1:1/v1/timestamp: ", 0), 0u) << r.error().message();
  EXPECT_EQ(r.error().message().find(kGood), std::string::npos);
}

}  // namespace
