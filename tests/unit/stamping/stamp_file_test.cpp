// The stamp's small rules: the stem of a print job's title, and which credential and
// channel a stamp uses.
#include "stamping/stamp_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "auth/credentials.h"
#include "support/scoped_env.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(SafeStem, KeepsAFileNameSafeStemOfTheTitle) {
  const struct {
    const char* title;
    const char* stem;
  } cases[] = {
      {"C:\\docs\\Quarterly report.docx", "Quarterly report"},
      {"Invoice.backup", "Invoice.backup"},  // a six-byte extension stays
      {"/tmp/a/Report.pdf", "Report"},
      {"Q3 R\u00e9sum\u00e9 (final).pdf", "Q3 Rsum final"},  // dropped, not replaced
      {"  padded name  .txt", "padded name"},
      {"dir/trailing/", "trailing"},
      {"a-b_c.d e.tar", "a-b_c.d e"},
  };
  for (const auto& c : cases) EXPECT_EQ(stamping::safeStem(c.title), c.stem) << c.title;
  // A 200-byte stem is cut to its first 80 bytes.
  EXPECT_EQ(stamping::safeStem(std::string(200, 'x')), std::string(80, 'x'));
}

// When nothing usable is left (non-ASCII letters only, empty, slashes, punctuation plus
// extension), the stem is "document-" followed by an 8-digit date and a 6-digit time.
TEST(SafeStem, NothingUsableGivesADatedDocumentName) {
  const std::regex dated("document-[0-9]{8}-[0-9]{6}");
  for (const char* title : {"\u65e5\u672c\u8a9e", "", "///", "(!).pdf"}) {
    EXPECT_TRUE(std::regex_match(stamping::safeStem(title), dated)) << title << " -> " << stamping::safeStem(title);
  }
}

// HOME points at a temporary folder and RAREZU_TOKEN is unset, so credentials come only from the
// files written under .quira.
class ClientForChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.str());
    env.set("RAREZU_TOKEN", std::nullopt);
    std::filesystem::create_directories(home.path() / ".quira");
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(home.path() / ".quira" / name) << text; }

  ScopedEnv env;
  TempDir home;
  vlog::JobLog job{"Jtest"};
};

// The key file wins and its trailing newline is stripped. The account token is present but is not
// loaded into quiraToken.
TEST_F(ClientForChannel, KeyChannelUsesTheSigningKey) {
  write("rarezu-token", "rArezu-abc123456789\n");
  write("auth.properties", "access_token=jwt-1\n");
  auto c = stamping::clientForChannel(auth::kZapier, job);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->second, auth::kZapier);
  EXPECT_EQ(c->first.rArezuToken, "rArezu-abc123456789");
  EXPECT_EQ(c->first.quiraToken, "");
}

// With no key, the result falls back to the account channel; both the pair's second and the
// client's channel say so.
TEST_F(ClientForChannel, WithoutAKeyFallsBackToTheAccountToken) {
  write("auth.properties", "access_token=jwt-1\n");
  auto c = stamping::clientForChannel(auth::kZapier, job);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->second, auth::kQuira);
  EXPECT_EQ(c->first.channel, auth::kQuira);
  EXPECT_EQ(c->first.quiraToken, "jwt-1");
}

// With neither credential, the error is kErrNoSigningKey. Its message nests the key lookup's error
// in parentheses, naming the variable and the file path.
TEST_F(ClientForChannel, WithNeitherCredentialTheErrorWrapsTheNoKeyError) {
  auto c = stamping::clientForChannel(auth::kZapier, job);
  ASSERT_FALSE(c);
  EXPECT_TRUE(base::is(c.error(), auth::kErrNoSigningKey));
  EXPECT_EQ(c.error().message(), "no Quira signing key is set up (no rArezu- token (set RAREZU_TOKEN or create " +
                                     home.str(".quira/rarezu-token") + "))");
}

// Without the account token the job waits for a credential (held), as one without a key does.
TEST_F(ClientForChannel, AccountChannelNeedsTheAccountTokenAndNeverTheKey) {
  write("rarezu-token", "rArezu-abc123456789\n");
  auto c = stamping::clientForChannel(auth::kQuira, job);
  ASSERT_FALSE(c);
  EXPECT_TRUE(base::is(c.error(), auth::kErrNoSigningKey));
  EXPECT_EQ(c.error().message().rfind("quira channel: open " + home.str(".quira/auth.properties"), 0), 0u)
      << c.error().message();
}

}  // namespace
