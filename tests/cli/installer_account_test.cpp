// installer-account and validate-key end to end: the built program against the sandbox's
// customer portal and key check, with request and result files as the installer writes and
// reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "net/http.h"
#include "unit/support/slurp.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

using testsupport::slurp;

// The INI result as key=value pairs; every line must end in CRLF.
std::map<std::string, std::string> readINI(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::string text = slurp(p);
  size_t start = 0;
  // Splits the text at each CRLF. A trailing piece without CRLF fails the expectation and is
  // dropped, and an empty file gives an empty map.
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CRLF in " << text;
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    // Splits at the first '=' only, so a value may itself contain '='. A repeated key keeps its
    // last value.
    if (const size_t eq = line.find('='); eq != std::string::npos) {
      out[line.substr(0, eq)] = line.substr(eq + 1);
    } else {
      // A line without '=', such as "[account]", is stored under "section". A later such line
      // would replace it.
      out["section"] = line;
    }
    start = end + 2;
  }
  return out;
}

std::string utf16le(const std::string& ascii) {
  // Starts with the little-endian byte-order mark. Each character is then followed by a zero byte,
  // which encodes correctly only for ASCII. For example, "A" becomes 0xFF 0xFE 0x41 0x00.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class InstallerAccount : public ::testing::Test {
 protected:
  // SetUp runs after the members below are built, so the server is already up here. An empty URL
  // would mean it failed to start.
  void SetUp() override {
    ASSERT_FALSE(portal.url().empty());
    usePortal(portal.url());
    // Account ops and key checks both go to the same sandbox server.
    sb.setEnv("QUIRA_ZAPIER_BASE", portal.url());
  }
  void usePortal(const std::string& url) {
    // The sandbox portal speaks plain http. Without the next variable, the program refuses it, as
    // UnreachableAndPlainHTTPPortals shows.
    sb.setEnv("QUIRA_PORTAL_BASE", url);
    sb.setEnv("QUIRA_ALLOW_INSECURE_PORTAL", "1");
  }
  // Runs one op with a request file holding these bytes; the result file's pairs.
  std::map<std::string, std::string> account(const std::string& op, const std::string& request,
                                             const std::vector<std::string>& extra = {}) {
    // The request is rewritten at the same path on every call. The op is expected to delete it
    // afterwards.
    const fs::path req = sb.write("installer/request.txt", request);
    // Removes the previous result, so a run that writes nothing cannot pass by reusing an old
    // file.
    fs::remove(out);
    std::vector<std::string> args{"installer-account", "--op", op, "--in", req.string(), "--out", out.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = sb.run(args);
    // The program exits 0 even when the op fails. Failures are reported only through the result
    // file's "result" and "detail".
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Capabilities reads no request; every other op deletes it, whatever happened.
    EXPECT_EQ(fs::exists(req), op == "capabilities") << op;
    return readINI(out);
  }
  std::string log() const {
    std::string all;
    // Joins every log file whose name starts with "installer-", in directory order. The iterator
    // throws if the log folder does not exist.
    for (const auto& e : fs::directory_iterator(sb.programData() / "Quira/logs")) {
      if (e.path().filename().string().rfind("installer-", 0) == 0) all += slurp(e.path());
    }
    return all;
  }
  std::string mailedCode(const std::string& email) const {
    auto r = net::exchange({.url = portal.url() + "/sandbox/mail/" + email});
    EXPECT_TRUE(r.ok());
    // The sandbox mailbox lists every code sent to the address. The last one is the one used, and
    // an empty list gives "".
    const auto codes = nlohmann::json::parse(r->body)["codes"];
    return codes.empty() ? "" : codes.back().get<std::string>();
  }
  std::string totpCode(const std::string& email) const {
    // The sandbox works out the address's current two-factor code.
    auto r = net::exchange({.url = portal.url() + "/sandbox/totp/" + email});
    return nlohmann::json::parse(r->body)["code"].get<std::string>();
  }

  // Declared first so that it is built before out and keyFile, which are computed from sb.root().
  Sandbox sb;
  SandboxServer portal;
  const fs::path out = sb.root() / "installer/result.ini";
  const fs::path keyFile = sb.root() / "installer/key.txt";
};

TEST_F(InstallerAccount, RegisterThenVerifyWithTheMailedCode) {
  // The installer's own form: UTF-16 with its byte-order mark, CRLF lines, blanks around a key.
  auto got = account("register", utf16le("name=Neu Nutzer\r\n Email = neu@sandbox.example \r\n"
                                         "password=Strong-pass-1234\r\nconfirm=Strong-pass-1234\r\n"));
  EXPECT_EQ(got["section"], "[account]");
  EXPECT_EQ(got["result"], "code_sent");
  // The address is masked down to its first character and its domain.
  EXPECT_EQ(got["detail"], "We emailed a 6-digit code to n***@sandbox.example");
  ASSERT_EQ(got["pendingId"].rfind("pend-", 0), 0u);

  const std::string code = mailedCode("neu@sandbox.example");
  ASSERT_EQ(code.size(), 6u);
  // The same op also accepts JSON. Upper-case or mixed-case keys and a code padded with spaces
  // must still be understood.
  got = account("verify", "{\"PENDINGID\": \"" + got["pendingId"] + "\", \"Code\": \" " + code + " \"}",
                {"--token-out", keyFile.string()});
  EXPECT_EQ(got["result"], "ok") << got["detail"];
  EXPECT_EQ(got["validate"], "valid");
  EXPECT_EQ(got["detail"], "HTTP 200");
  const std::string key = slurp(keyFile);
  ASSERT_EQ(key.rfind("rArezu-sbx-", 0), 0u);
  EXPECT_EQ(key.back(), '\n');
  // The mask is the first 7 characters, "...", then the four characters before the trailing
  // newline. With a key of n bytes including '\n', those are positions n-5 to n-2.
  EXPECT_EQ(got["masked"], key.substr(0, 7) + "..." + key.substr(key.size() - 5, 4));
  struct stat st {};
  ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
  // Only the owner may read or write the key file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(sb.home() / ".quira/rarezu-token"));  // the installer keeps the key, not us

  const std::string l = log();
  EXPECT_NE(l.find("installer-account: register n***@sandbox.example installApi=true"), std::string::npos) << l;
  EXPECT_NE(l.find("installer-account: verification code sent to n***@sandbox.example"), std::string::npos);
  EXPECT_NE(l.find("installer-account verify: key issued " + got["masked"] + " validate=valid HTTP 200"),
            std::string::npos);
  // The password, the mailed code, the key without its newline, and the full address must never
  // reach the log.
  for (const std::string& secret :
       {std::string("Strong-pass-1234"), code, key.substr(0, key.size() - 1), std::string("neu@sandbox.example")}) {
    EXPECT_EQ(l.find(secret), std::string::npos) << secret;
  }
}

TEST_F(InstallerAccount, LogInWithAndWithoutTwoFactorCode) {
  // Plain LF lines are accepted as well as CRLF.
  auto got =
      account("login", "email=ann@sandbox.example\npassword=Sandbox-pass-1\n", {"--token-out", keyFile.string()});
  EXPECT_EQ(got["result"], "ok") << got["detail"];
  EXPECT_EQ(slurp(keyFile).rfind("rArezu-sbx-", 0), 0u);
  EXPECT_NE(log().find("installer-account: login a***@sandbox.example installApi=true"), std::string::npos);

  // Correct credentials without a code stop at totp_required, and no key is written yet.
  got = account("login", "{\"email\":\"totp@sandbox.example\",\"password\":\"Sandbox-pass-2\"}",
                {"--token-out", keyFile.string()});
  EXPECT_EQ(got["result"], "totp_required");
  EXPECT_EQ(got["detail"],
            "This account uses two-factor authentication. Enter the 6-digit code from your authenticator app.");
  got = account("login",
                "{\"email\":\"totp@sandbox.example\",\"password\":\"Sandbox-pass-2\",\"totp\":\" " +
                    totpCode("totp@sandbox.example") + " \"}",
                {"--token-out", keyFile.string()});
  EXPECT_EQ(got["result"], "ok") << got["detail"];
}

TEST_F(InstallerAccount, FailuresEndInTheErrorResult) {
  struct Case {
    std::string op, request, detail;
    // Most cases pass --token-out, so that an error comes from the request itself and not from the
    // missing option.
    bool tokenOut = true;
  };
  const Case cases[] = {
      {"login", "email=ann@sandbox.example\npassword=Sandbox-pass-1\n", "no --token-out", false},
      {"login", "email=ann@sandbox.example\npassword=wrong\n", "HTTP 401: invalid_credentials"},
      {"login", "email=not-an-address\npassword=x\n", "enter your email and password"},
      {"frobnicate", "email=ann@sandbox.example\n", "unknown op \"frobnicate\""},
      {"register", "name= \nemail=a@b.example\n", "enter your name"},
      {"register", "name=A\nemail=a@b\n", "enter a valid email address"},
      {"register", "name=A\nemail=a@b.example\npassword=Strong-pass-1234\nconfirm=Strong-pass-123\n",
       "passwords do not match"},
      {"register", "name=A\nemail=a@b.example\npassword=short1\nconfirm=short1\n",
       "password must be at least 10 characters"},
      {"verify", "pendingId=pend-1\ncode=  \n", "enter the code from the email"},
      {"verify", "pendingId=pend-unknown\ncode=123456\n", "HTTP 404: pending_not_found"},
      {"resend", "{\"pendingId\": 7}", "bad request"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> extra;
    // Cases run one after another on the same sandbox and share the request and result paths.
    if (c.tokenOut) extra = {"--token-out", keyFile.string()};
    auto got = account(c.op, c.request, extra);
    EXPECT_EQ(got["result"], "error") << c.op << " " << c.request;
    EXPECT_EQ(got["detail"], c.detail) << c.op << " " << c.request;
  }
  // No failing case may leave a key file behind.
  EXPECT_FALSE(fs::exists(keyFile));
  EXPECT_NE(log().find("installer-account frobnicate: unknown op \"frobnicate\""), std::string::npos);
}

TEST_F(InstallerAccount, CapabilitiesFromThePortalAndDefaultsWithoutOne) {
  // Made here because account(), which would create the folder while writing the request, is not
  // used for this first run.
  fs::create_directories(out.parent_path());
  // The single-dash form with an inline "=" value is accepted.
  auto r = sb.run({"installer-account", "-op=capabilities", "-out", out.string()});
  EXPECT_EQ(r.exitCode, 0);
  // The exact bytes show that the section header comes first, that every line ends in CRLF, and
  // that booleans are written as 1 or 0.
  EXPECT_EQ(slurp(out),
            "[account]\r\nresult=ok\r\ninstallApi=1\r\nemailVerification=1\r\n"
            "policyText=Password: at least 10 characters, a letter, a number, not containing your email\r\n"
            "minLength=10\r\n");
  EXPECT_NE(log().find("installer-account: capabilities installApi=true emailVerification=true "
                       "policy={MinLength:10 RequireLetter:true RequireDigit:true RequireSymbol:false "
                       "DisallowEmail:true}"),
            std::string::npos)
      << log();

  usePortal("http://127.0.0.1:1");  // nothing listens there
  // capabilities reads no request, so account() expects this file to remain.
  auto got = account("capabilities", "kept=1\n");
  EXPECT_EQ(got["result"], "ok");
  // When the portal cannot be reached, the op still reports ok, with both features off and a
  // minimum length of 10.
  EXPECT_EQ(got["installApi"], "0");
  EXPECT_EQ(got["emailVerification"], "0");
  EXPECT_EQ(got["minLength"], "10");
}

TEST_F(InstallerAccount, UnreachableAndPlainHTTPPortals) {
  usePortal("http://127.0.0.1:1");
  auto got =
      account("login", "email=ann@sandbox.example\npassword=Sandbox-pass-1\n", {"--token-out", keyFile.string()});
  EXPECT_EQ(got["result"], "error");
  // The exact text is not checked, only that the failure is explained.
  EXPECT_NE(got["detail"], "");

  // Plain HTTP is refused unless explicitly allowed: the password is never sent.
  sb.setEnv("QUIRA_PORTAL_BASE", portal.url());
  sb.unsetEnv("QUIRA_ALLOW_INSECURE_PORTAL");
  got = account("login", "email=ann@sandbox.example\npassword=Sandbox-pass-1\n", {"--token-out", keyFile.string()});
  EXPECT_EQ(got["result"], "error");
  // The refusal names the base URL it rejected.
  EXPECT_EQ(got["detail"], "refusing non-HTTPS portal base \"" + portal.url() + "\"");
  EXPECT_FALSE(fs::exists(keyFile));
}

TEST_F(InstallerAccount, BadUsageWritesNothing) {
  // Each run lacks --op or --out, or adds a bad flag, a stray operand, or, for validate-key, the
  // key file. Each must exit 2 with a message on stderr.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"installer-account", "--op", "login"},
           {"installer-account", "--out", out.string()},
           {"installer-account", "--op", "login", "--out", out.string(), "--bogus"},
           {"installer-account", "--op", "login", "--out", out.string(), "stray"},
           {"validate-key"},
       }) {
    auto r = sb.run(args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_NE(r.err, "") << args.back();
  }
  // -h wins even before the required flags, so help is printed and nothing else runs.
  EXPECT_EQ(sb.run({"installer-account", "-h", "--op", "login", "--out", out.string()}).exitCode, 0);
  // None of the runs above, including the help run, may create the result file.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(InstallerAccount, ValidateKeyPrintsOrWritesTheCheck) {
  // This sandbox server answers 403 for the listed key.
  SandboxServer strict({"rArezu-revoked-key-000000=403"});
  // Key checks use this base, not the portal's.
  sb.setEnv("QUIRA_ZAPIER_BASE", strict.url());
  const fs::path key = sb.write("installer/key.txt", "not-a-key\n");
  auto r = sb.run({"validate-key", "--token-file", key.string()});
  EXPECT_EQ(r.exitCode, 0);
  // Without --out, the check is printed on stdout with exit 0, even for a malformed key. The mask
  // is then only "***".
  EXPECT_EQ(r.out, "*** badformat must start with rArezu- (or legacy key-)\n");
  EXPECT_TRUE(fs::exists(key));  // left in place

  // UTF-16 with leading blanks and CRLF must be decoded and trimmed before the key is checked.
  sb.write("installer/key.txt", utf16le("  rArezu-revoked-key-000000\r\n"));
  r = sb.run({"validate-key", "-token-file", key.string(), "-out", out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // With --out, nothing is printed, and the check goes to a "[validate]" section.
  EXPECT_EQ(slurp(out), "[validate]\r\nresult=invalid\r\ndetail=HTTP 403 from Quira\r\nmasked=rArezu-...0000\r\n");

  // A UTF-8 byte-order mark must be stripped, and the file has no trailing newline.
  sb.write("installer/key.txt", "\xEF\xBB\xBFrArezu-fine-key-0000000000");
  r = sb.run({"validate-key", "-token-file", key.string()});
  EXPECT_EQ(r.out, "rArezu-...0000 valid HTTP 200\n");
  EXPECT_FALSE(fs::exists(sb.home() / ".quira/rarezu-token"));  // checked, not saved

  r = sb.run({"validate-key", "-token-file", (sb.root() / "missing").string()});
  // An unreadable key file is a failure with exit 1, and stderr names the path.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// --save: what the installer runs to make the key it received the user's signing key.
TEST_F(InstallerAccount, ValidateKeySaveKeepsOnlyAKeyTheServiceDoesNotRefuse) {
  SandboxServer strict({"rArezu-revoked-key-000000=403"});
  // This hides the fixture's keyFile. Here it is the user's stored key in the sandbox home, which
  // --save replaces.
  const fs::path keyFile = sb.home() / ".quira/rarezu-token";
  const std::string oldKey = "rArezu-earlier-key-0000000\n";
  struct Case {
    const char* what;
    std::string key, service;
    int exitCode;
    std::string result, saved, stored;
  };
  const Case cases[] = {
      {"accepted", "rArezu-fine-key-0000000000", strict.url(), 0, "valid", "1", "rArezu-fine-key-0000000000\n"},
      {"refused", "rArezu-revoked-key-000000", strict.url(), 1, "invalid", "0", oldKey},
      {"malformed", "key", strict.url(), 1, "badformat", "0", oldKey},
      // Offline: saved, and held jobs wait until the service takes it.
      {"service unreachable", "rArezu-offline-key-000000", "http://127.0.0.1:9", 0, "unreachable", "1",
       "rArezu-offline-key-000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old key is restored before each case, so each "stored" value reflects that case alone.
    sb.write("home/.quira/rarezu-token", oldKey);
    sb.setEnv("QUIRA_ZAPIER_BASE", c.service);
    const fs::path key = sb.write("installer/key.txt", utf16le(c.key + "\r\n"));
    fs::remove(out);
    auto r = sb.run({"validate-key", "--token-file", key.string(), "--out", out.string(), "--save"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // stderr is empty exactly when the exit code is 0, so every refusal also explains itself
    // there.
    EXPECT_EQ(r.err.empty(), c.exitCode == 0) << r.err;
    auto ini = readINI(out);
    EXPECT_EQ(ini["result"], c.result);
    EXPECT_EQ(ini["saved"], c.saved);
    EXPECT_EQ(slurp(keyFile), c.stored);
    // --save copies the key. The installer's file stays in place.
    EXPECT_TRUE(fs::exists(key));
  }

  // A key file that cannot be written (its folder is a file): reported, nothing claimed.
  fs::remove_all(sb.home() / ".quira");
  // A file where the .quira folder should be makes writing the key fail.
  sb.write("home/.quira", "not a folder");
  sb.setEnv("QUIRA_ZAPIER_BASE", strict.url());
  const fs::path key = sb.write("installer/key.txt", "rArezu-fine-key-0000000000");
  auto r = sb.run({"validate-key", "--token-file", key.string(), "--out", out.string(), "--save"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("key not saved"), std::string::npos) << r.err;
  // Even when the key is valid, "saved" is 0 because the write failed.
  EXPECT_EQ(readINI(out)["saved"], "0");
}

}  // namespace
