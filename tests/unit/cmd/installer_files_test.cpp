/*
 * Tests the installer's file helpers. decodeText turns UTF-16LE or UTF-8 bytes into UTF-8, and
 * readTextFile reads a file and decodes it. parseAccountRequest reads an account request written
 * either as key=value lines or as a JSON object. writeINI writes one section of CRLF lines to an
 * owner-only file and returns an error that is false on success.
 */
#include "cmd/installer_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"

namespace {

using testsupport::TempDir;

// Builds UTF-16LE test bytes: an FF FE byte order mark, then each code unit low byte first.
// oddByte appends one extra byte to leave a truncated final unit.
std::string utf16le(const std::u16string& s, bool oddByte = false) {
  std::string out = "\xFF\xFE";
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  if (oddByte) out += 'x';
  return out;
}

// A lone FF without FE is not a UTF-16 mark, so it passes through unchanged; an unpaired surrogate
// becomes U+FFFD.
TEST(InstallerFiles, DecodesEveryAcceptedEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-16 with a surrogate pair", utf16le(u"email=\U0001F600\u00e9\r\n"), "email=\U0001F600\u00e9\r\n"},
      {"UTF-16, odd last byte dropped", utf16le(u"ab", true), "ab"},
      {"UTF-16, lone surrogate", utf16le(u"a\xD800z"), "a\uFFFDz"},
      {"UTF-16, BOM only", "\xFF\xFE", ""},
      {"UTF-8 with BOM", "\xEF\xBB\xBFname=\u00c5sa", "name=\u00c5sa"},
      {"UTF-8 without BOM", "name=\u00c5sa", "name=\u00c5sa"},
      {"a lone FF", "\xFF", "\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmd::decodeText(c.bytes), c.text) << c.what;

  TempDir tmp;
  std::ofstream(tmp.str("req"), std::ios::binary) << utf16le(u"name=Zo\u00eb");
  EXPECT_EQ(*cmd::readTextFile(tmp.str("req")), "name=Zo\u00eb");
  EXPECT_FALSE(cmd::readTextFile(tmp.str("missing")).ok());
}

TEST(InstallerFiles, LineFormRequest) {
  // Keys match without case and with the spaces around them ignored, but values keep their spaces.
  // Lines without = and unknown keys are skipped, and a later line overrides an earlier one. A
  // value is split at the first = only, and both CRLF and LF end a line.
  auto r = cmd::parseAccountRequest(
      "name=Ann Example\r\n  Email  = ann@x.example \r\npassword= pass word \r\nignored line\r\n"
      "PendingID=p-1\ncode=123456\nunknown=1\npassword=later=wins\n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "Ann Example");
  EXPECT_EQ(r->email, " ann@x.example ");  // trimmed by the command, not here
  EXPECT_EQ(r->password, "later=wins");
  EXPECT_EQ(r->pendingId, "p-1");
  EXPECT_EQ(r->code, "123456");
  EXPECT_EQ(r->confirm, "");
}

TEST(InstallerFiles, JSONRequestMatchesKeysWithoutCase) {
  // JSON keys match without case, and unknown keys are ignored. A known key with a non-string
  // value, truncated JSON or trailing text fails with the single message "bad request".
  auto r = cmd::parseAccountRequest(
      "  {\"EMAIL\":\"a@b.example\",\"Password\":\"p "
      "w\",\"pendingId\":\"x\",\"TOTP\":\"1\",\"other\":5,\"code\":null}\n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->email, "a@b.example");
  EXPECT_EQ(r->password, "p w");
  EXPECT_EQ(r->pendingId, "x");
  EXPECT_EQ(r->totp, "1");
  for (const char* bad : {"{\"email\":", "{\"email\":5}", "{\"a\":1} trailing", "{\"email\":[\"x\"]}"}) {
    auto e = cmd::parseAccountRequest(bad);
    ASSERT_FALSE(e.ok()) << bad;
    EXPECT_EQ(e.error().message(), "bad request") << bad;
  }
}

TEST(InstallerFiles, INIIsOneLinePerValueCRLFAndOwnerOnly) {
  TempDir tmp;
  const std::string path = tmp.str("result.ini");
  // Longer, world-readable existing content checks that writeINI replaces the whole file and
  // leaves it at mode 0600 rather than the old permissions.
  std::ofstream(path) << "old content that is longer than the new one, and readable by all\n";
  ::chmod(path.c_str(), 0644);
  ASSERT_FALSE(cmd::writeINI(path, "account", {{"result", "error"}, {"detail", "HTTP 502: line one\r\nkey=value\n"}}));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "[account]\r\nresult=error\r\ndetail=HTTP 502: line one  key:value \r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // no temporary file left

  // A missing parent folder makes the write fail.
  EXPECT_TRUE(cmd::writeINI(tmp.str("no/such/folder/r.ini"), "account", {}));
}

}  // namespace
