/*
 * Tests loading, saving and masking of the signing key, and loading of the account token, each
 * against a temporary HOME. The key comes from RAREZU_TOKEN unless that is blank, and otherwise
 * from ~/.quira/rarezu-token; both are trimmed. Saving trims the key, checks its prefix and
 * replaces the file whole, leaving the folder and the file open to the owner only. The account
 * token is read from ~/.quira/auth.properties under fixed line rules. Without a usable home
 * folder, every load and save fails and nothing is read from or written to the working folder.
 */
#include "auth/credentials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/file_size_limit.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Before each test, the fixture points HOME at a fresh folder and clears RAREZU_TOKEN, so a key
// already present on the machine cannot enter any result.
class Credentials : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.str());
    env.set("RAREZU_TOKEN", std::nullopt);
  }
  // The file is opened in binary mode so that bytes such as "\r\n" and edge spaces reach it
  // unchanged, which the parsing tests rely on.
  void writeQuira(const std::string& name, const std::string& content) {
    fs::create_directories(home.path() / ".quira");
    std::ofstream(home.path() / ".quira" / name, std::ios::binary) << content;
  }
  // Returns the file's exact bytes, including the trailing newline that a save writes.
  std::string readQuira(const std::string& name) {
    std::ifstream in(home.path() / ".quira" / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // home is declared before env, so by language rule env is destroyed first, while the temporary
  // folder still exists.
  TempDir home;
  ScopedEnv env;
};

TEST_F(Credentials, SigningKeyFromEnvironmentThenFile) {
  writeQuira("rarezu-token", "  rArezu-fromfile \n");
  env.set("RAREZU_TOKEN", " rArezu-fromenv ");
  EXPECT_EQ(*auth::loadRArezuToken(), "rArezu-fromenv");
  env.set("RAREZU_TOKEN", "   ");  // blank counts as unset
  EXPECT_EQ(*auth::loadRArezuToken(), "rArezu-fromfile");
}

TEST_F(Credentials, MissingOrBlankKeyFileNamesThePath) {
  // The expected message names the full key-file path under the temporary home.
  const std::string want = "no rArezu- token (set RAREZU_TOKEN or create " + home.str(".quira/rarezu-token") + ")";
  EXPECT_EQ(auth::loadRArezuToken().error().message(), want);
  // A file holding only whitespace counts as missing and gives the same message.
  writeQuira("rarezu-token", " \n\t\n");
  EXPECT_EQ(auth::loadRArezuToken().error().message(), want);
}

// A key planted in the working folder is never read when there is no usable home folder;
// the error says what is missing, and nothing is saved anywhere.
TEST_F(Credentials, WithoutAHomeFolderNothingComesFromTheWorkingFolder) {
  TempDir cwd;
  fs::create_directories(cwd.path() / ".quira");
  for (const char* name : {"rarezu-token", "auth.properties"}) {
    std::ofstream(cwd.path() / ".quira" / name) << "rArezu-planted\naccess_token=planted\n";
  }
  // InFolder switches the working folder and switches back in its destructor. If an ASSERT below
  // ends the test early, the optional still puts the old folder back.
  struct InFolder {
    fs::path before = fs::current_path();
    explicit InFolder(const fs::path& p) { fs::current_path(p); }
    ~InFolder() { fs::current_path(before); }
  };
  std::optional<InFolder> inCwd(std::in_place, cwd.path());
  // The four HOME values are unset, empty and two relative paths. Each must be refused with "no
  // home folder" rather than resolved against the working folder, where keys have been planted.
  for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("."), std::optional<std::string>("sub")}) {
    SCOPED_TRACE(home.value_or("(unset)"));
    env.set("HOME", home);
    auto key = auth::loadRArezuToken();
    // If the load wrongly succeeds, printing *key shows which planted value was read.
    ASSERT_FALSE(key) << *key;
    EXPECT_NE(key.error().message().find("no home folder"), std::string::npos) << key.error().message();
    auto jwt = auth::loadQuiraJwt();
    ASSERT_FALSE(jwt) << *jwt;
    EXPECT_NE(jwt.error().message().find("no home folder"), std::string::npos) << jwt.error().message();
    EXPECT_NE(auth::saveRArezuToken("rArezu-new").message().find("no home folder"), std::string::npos);
  }
  // The old working folder is restored before counting. Two entries means only the two planted
  // files remain, so no save wrote anything there.
  inCwd.reset();
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path() / ".quira"), fs::directory_iterator()), 2);
}

TEST_F(Credentials, SaveTrimsChecksPrefixAndWritesOwnerOnly) {
  // A key that is blank after trimming gives "empty token". The prefix check is case-sensitive, so
  // "RAREZU-" and "Key-" are both refused.
  EXPECT_EQ(auth::saveRArezuToken("  ").message(), "empty token");
  EXPECT_EQ(auth::saveRArezuToken("RAREZU-abc").message(), "token should start with rArezu- (or legacy key-)");
  EXPECT_EQ(auth::saveRArezuToken("Key-abc").message(), "token should start with rArezu- (or legacy key-)");
  ASSERT_FALSE(auth::saveRArezuToken("  rArezu-first  "));
  EXPECT_EQ(readQuira("rarezu-token"), "rArezu-first\n");
  ASSERT_FALSE(auth::saveRArezuToken("key-legacy"));
  EXPECT_EQ(readQuira("rarezu-token"), "key-legacy\n");
  // Masking with perms::all drops the special bits, so the folder must be exactly 0700 and the
  // file exactly 0600.
  EXPECT_EQ(fs::status(home.path() / ".quira").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(home.path() / ".quira" / "rarezu-token").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(*auth::loadRArezuToken(), "key-legacy");
}

// The key file is replaced whole: a full disk during the save leaves the old key as it was
// (written in place it would be left empty), and no temporary file stays behind.
TEST_F(Credentials, ASaveThatCannotBeWrittenKeepsTheOldKeyWhole) {
  ASSERT_FALSE(auth::saveRArezuToken("rArezu-old-0000000000"));
  // The save runs in a child process limited to 8-byte files, too small for the new key. The child
  // returns the lambda's value, which is 1 when the save reports an error.
  const int saved =
      testsupport::inChildWithFileSizeLimit(8, [] { return auth::saveRArezuToken("rArezu-new-1111111111") ? 1 : 0; });
  EXPECT_EQ(saved, 1) << "the save must fail on a full disk";
  EXPECT_EQ(readQuira("rarezu-token"), "rArezu-old-0000000000\n");
  // A single entry means the key file stands alone, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / ".quira"), fs::directory_iterator()), 1);
  // Under a 1 MiB limit the same save returns 0, meaning no error, and replaces the key.
  EXPECT_EQ(testsupport::inChildWithFileSizeLimit(
                1 << 20, [] { return auth::saveRArezuToken("rArezu-new-1111111111") ? 1 : 0; }),
            0);
  EXPECT_EQ(readQuira("rarezu-token"), "rArezu-new-1111111111\n");
}

TEST_F(Credentials, AccountTokenFollowsThePropertiesRules) {
  // Worked through these lines: comment lines, even indented ones, are skipped, and so are lines
  // without '='. Key and value are trimmed around the first '=' only, and the trailing "\r" is
  // dropped. An empty access_token value does not count. The later auth_token replaces "first",
  // and auth_token wins over the id_token that comes after it, which yields "a=b==".
  writeQuira("auth.properties",
             "# comment\n"
             "   # indented comment access_token=no\n"
             "\n"
             "no equals sign\n"
             "access_token =   \n"
             "auth_token = first\n"
             "auth_token=a=b==\r\n"
             "id_token=later\n");
  EXPECT_EQ(*auth::loadQuiraJwt(), "a=b==");
}

TEST_F(Credentials, AccountTokenErrors) {
  const std::string path = home.str(".quira/auth.properties");
  auto missing = auth::loadQuiraJwt();
  EXPECT_EQ(missing.error().message(), "open " + path + ": open " + path + ": no such file or directory");
  writeQuira("auth.properties", "other=1\naccess_token=\n");
  // An access_token line with an empty value counts as no token at all.
  EXPECT_EQ(auth::loadQuiraJwt().error().message(), "no access_token/auth_token/id_token in " + path);
  // A 70000-byte value is over the reader's length limit and is refused rather than returned.
  writeQuira("auth.properties", "access_token=" + std::string(70000, 'x') + "\n");
  EXPECT_EQ(auth::loadQuiraJwt().error().message(), "token too long");
}

TEST(MaskKey, ShowsOnlyTheEndsOfLongKeys) {
  // Keys of 12 bytes or fewer are hidden entirely. From 13 bytes after trimming, the first seven
  // and the last four bytes show, with "..." between: "rArezu-" + "..." + "3456".
  EXPECT_EQ(auth::maskKey("rArezu-12345"), "***");                // 12 bytes
  EXPECT_EQ(auth::maskKey(" rArezu-123456 "), "rArezu-...3456");  // 13 bytes after trimming
  EXPECT_EQ(auth::maskKey(""), "***");
}

}  // namespace
