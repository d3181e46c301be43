// key-dialog end to end: the built program shows its dialogs through the fake
// powershell.exe and signs in against the sandbox's customer portal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/harness.h"
#include "cli/sandbox_server.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

// Standard base64 with '=' padding, three input bytes per four output characters. "ab" gives v =
// 0x616200, which yields "YWI=".
std::string b64(const std::string& s) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < s.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < s.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < s.size() ? abc[v & 63] : '=';
  }
  return out;
}

// One scenario line for one dialog: "0", a tab, the word, then "|" plus the base64 of each value.
// line("paste", {"k"}) gives "0\tpaste|aw==\n".
std::string line(const std::string& word, const std::vector<std::string>& values = {}) {
  std::string l = "0\t" + word;
  for (const auto& v : values) l += "|" + b64(v);
  return l + "\n";
}

// An answer computed when the dialog is shown: WORD|<last code mailed to EMAIL>.
std::string mailedCode(const std::string& word, const std::string& email, const std::string& more = "") {
  // The "!" answer is a shell command. It fetches the sandbox mailbox for the address, keeps the
  // last six-digit number, and prints the word, "|", the code in base64, then more, which must
  // already be encoded.
  return "0\t!c=$(curl -s \"$SBX_URL/sandbox/mail/" + email + "\" | grep -o '[0-9]\\{6\\}' | tail -1); printf '" +
         word + "|%s" + more + "' \"$(printf %s \"$c\" | base64 -w0)\"\n";
}

class KeyDialog : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp skips the test body when the portal is not up. Both the portal and
  // the service variable point at the same sandbox server, and the fake reads its scenario from
  // FAKE_PS_DIR.
  void SetUp() override {
    ASSERT_FALSE(portal.url().empty());
    const fs::path fake = sb.fakes() / "powershell.exe";
    fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/fakes/powershell.exe", fake);
    fs::create_directories(sb.root() / "ps");
    sb.setEnv("FAKE_PS_DIR", (sb.root() / "ps").string());
    sb.setEnv("SBX_URL", portal.url());
    sb.setEnv("QUIRA_PORTAL_BASE", portal.url());
    sb.setEnv("QUIRA_ALLOW_INSECURE_PORTAL", "1");
    sb.setEnv("QUIRA_ZAPIER_BASE", portal.url());
  }
  void scenario(const std::string& lines) { sb.write("ps/scenario", lines); }
  // Returns the first line of the saved token file, or "" when the file is missing.
  std::string savedKey() const {
    std::ifstream in(sb.home() / ".quira/rarezu-token");
    std::string k;
    std::getline(in, k);
    return k;
  }

  Sandbox sb;
  SandboxServer portal;
};

const char* const kSaved =
    "Quira TimeStamp PDF: Your Quira signing key is saved. Waiting print jobs (if any) will be timestamped within a "
    "minute.\n";

TEST_F(KeyDialog, LogInSavesTheKeyAndReleasesTheLock) {
  // The empty third value means no second-factor code is sent with the first login.
  scenario(line("login", {"ann@sandbox.example", "Sandbox-pass-1", ""}));
  auto r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, kSaved);
  EXPECT_EQ(savedKey().rfind("rArezu-sbx-", 0), 0u);
  // A successful sign-in must not leave the prompt lock behind.
  EXPECT_FALSE(fs::exists(sb.root() / "pending/.prompt.lock"));
}

TEST_F(KeyDialog, CreateAccountWithTheMailedCode) {
  // The first "create" only switches to the form. The second submits name, email and the password
  // twice. The last line answers verification with the mailed code.
  scenario(line("create") + line("create", {"Neu", "neu@sandbox.example", "Strong-pass-1234", "Strong-pass-1234"}) +
           mailedCode("verify", "neu@sandbox.example"));
  auto r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(savedKey().rfind("rArezu-sbx-", 0), 0u);
}

TEST_F(KeyDialog, TwoFactorAccount) {
  // The first login goes out without a code. The second dialog reads the current code from the
  // sandbox's totp endpoint and resends email, password and code together.
  scenario(line("login", {"totp@sandbox.example", "Sandbox-pass-2", ""}) +
           "0\t!c=$(curl -s \"$SBX_URL/sandbox/totp/totp@sandbox.example\" | grep -o '[0-9]\\{6\\}'); printf 'login|" +
           b64("totp@sandbox.example") + "|" + b64("Sandbox-pass-2") + "|%s' \"$(printf %s \"$c\" | base64 -w0)\"\n");
  auto r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(savedKey(), "");
}

TEST_F(KeyDialog, ForgotPasswordResetReturnsAKey) {
  const std::string pw = "Brand-new-pass-9";
  // Asks for a reset, sends the mail, then answers with the mailed code and the new password
  // twice. The "|"-prefixed base64 is appended after the code.
  scenario(line("forgot", {"ann@sandbox.example"}) + line("send", {"ann@sandbox.example"}) +
           mailedCode("reset", "ann@sandbox.example", "|" + b64(pw) + "|" + b64(pw)));
  auto r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(savedKey(), "");
}

TEST_F(KeyDialog, PastedKeyCheckedByTheService) {
  // A separate server refuses the first pasted key with 403. The dialog is shown again, and only
  // the second key is saved.
  SandboxServer strict({"rArezu-revoked-key-000000=403"});
  sb.setEnv("QUIRA_ZAPIER_BASE", strict.url());
  scenario(line("paste") + line("paste", {"rArezu-revoked-key-000000"}) +
           line("paste", {"rArezu-fine-key-0000000000"}));
  auto r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(savedKey(), "rArezu-fine-key-0000000000");
}

TEST_F(KeyDialog, CancelAndAnOpenPrompt) {
  scenario(line("cancel"));
  auto r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(sb.root() / "pending/.prompt.lock"));

  // A lock that already exists makes key-dialog refuse at once, without a dialog, and leave the
  // lock as it was.
  const fs::path lock = sb.write("pending/.prompt.lock", "4242 2025-03-01T09:00:00Z\n");
  r = sb.run({"key-dialog"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Quira TimeStamp PDF: A Quira sign-in window is already open.\n");
  std::ifstream in(lock);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "4242 2025-03-01T09:00:00Z");  // untouched
}

}  // namespace
