// The config and setup commands as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

using testing_cli::Sandbox;
namespace fs = std::filesystem;

using testsupport::slurp;

// A fresh sandbox has no config files: openOnComplete shows "(from default)", and both file paths
// are printed although neither exists yet.
TEST(Config, PrintsEffectiveValuesAndWritesNormalisedWords) {
  Sandbox sb;
  const std::string userFile = (sb.home() / ".quira" / "config.json").string();
  const std::string machineFile = (sb.programData() / "Quira" / "DodurOdodu" / "config.json").string();
  auto r = sb.run({"config"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "openOnComplete=folder (from default)\npromptForFilename=true\nuser file: " + userFile +
                       "\nmachine file: " + machineFile + "\n");

  // The "--name value" and "-name=value" forms are accepted in one call; output is compared only
  // up to the file lines, which do not change.
  r = sb.run({"config", "--open-on-complete", "show", "-prompt-for-filename=off"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // "show" is expected to be stored as "folder" and "off" as false, with the user file now named
  // as the source.
  EXPECT_EQ(r.out.substr(0, r.out.find("\nuser file")),
            "openOnComplete=folder (from " + userFile + ")\npromptForFilename=false");
  EXPECT_EQ(slurp(userFile), "{\n  \"openOnComplete\": \"folder\",\n  \"promptForFilename\": false\n}\n");
  std::string log;
  // The log file name carries the user tag, so every cli- log in the sandbox's machine log folder
  // is read and joined.
  for (const auto& e : fs::directory_iterator(sb.programData() / "Quira" / "logs")) {
    if (e.path().filename().string().rfind("cli-", 0) == 0) log += slurp(e.path());
  }
  EXPECT_NE(log.find("config: openOnComplete=folder written to " + userFile), std::string::npos) << log;
  EXPECT_NE(log.find("config: promptForFilename=off written to " + userFile), std::string::npos) << log;

  // -machine sends the write to the machine file instead of the user file.
  r = sb.run({"config", "-machine", "-open-on-complete", "pdf"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fs::exists(machineFile));
}

TEST(Config, BadValuesAndFlags) {
  Sandbox sb;
  // A rejected value exits 1 and writes no file.
  auto r = sb.run({"config", "-prompt-for-filename", "maybe"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "promptForFilename must be true or false (got \"maybe\")\n");
  EXPECT_FALSE(fs::exists(sb.home() / ".quira" / "config.json"));

  // An unknown flag exits 2 with a pointer to --help; -h exits 0 and prints the flag list on
  // standard error.
  r = sb.run({"config", "-bogus"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "dezoz-idava config: unknown flag -bogus (see dezoz-idava config --help)\n");
  r = sb.run({"config", "-h"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("\nFlags:\n  --file string\n"), std::string::npos) << r.err;

  const fs::path other = sb.root() / "other.json";
  // --file sends the write to another path, and words match regardless of case: "NONE" is stored
  // as "none".
  r = sb.run({"config", "--file", other.string(), "-open-on-complete", "NONE"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(slurp(other), "{\n  \"openOnComplete\": \"none\"\n}\n");
}

TEST(Setup, KeyAlreadySavedPrintsTwoLinesAndOpensNothing) {
  Sandbox sb;
  sb.write("home/.quira/rarezu-token", "rArezu-0123456789abcdef\n");
  // "login" behaves as "setup": both show only the key's prefix and the portal address, and the
  // error for an extra argument names setup even under login.
  for (const char* word : {"setup", "login"}) {
    auto r = sb.run({word});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Signing key already saved (rArezu-); dezoz-idava setup --force replaces it.\n"
                          "Portal: https://",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("/portal/\n"), std::string::npos);
    r = sb.run({word, "extra"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "dezoz-idava setup: unexpected argument \"extra\" (see dezoz-idava setup --help)\n");
  }
  // The fake opener records each call in this log, so its absence shows that no browser was
  // started.
  EXPECT_FALSE(fs::exists(sb.fakes() / "xdg-open.log"));
}

// The key check reaches nothing there, so the key is saved unchecked.
void noKeyService(Sandbox& sb, const testing_cli::LoopbackPort& closed) {
  sb.setEnv("QUIRA_ZAPIER_BASE", "http://" + closed.addr());
}

TEST(Setup, PastedKeyIsSavedTrimmed) {
  Sandbox sb;
  testing_cli::LoopbackPort closed(false);
  noKeyService(sb, closed);
  // Surrounding spaces are trimmed and only the first line is read; "rest" is left unread.
  auto r = sb.run({"setup"}, "   rArezu-pasted-key-0001  \nrest\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(
      r.out.find("Quira Print Stamp \u2014 first-run setup\n\n1. Create a free account (or sign in):\n   https://"),
      std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("2. Open Security \u2192 create an rArezu- token\n3. Paste the token below (starts with rArezu-)\n\n"
                 "Paste rArezu- signing key: Signing key saved to ~/.quira/rarezu-token\n"
                 "Signing key saved. Stamp a PDF with: dezoz-idava stamp FILE.pdf\n"
                 "To print to Quira, run the helper (dezoz-idava serve) and add its printer: "
                 "dezoz-idava install-printer\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(slurp(sb.home() / ".quira" / "rarezu-token"), "rArezu-pasted-key-0001\n");
  // The portal page was handed to the default browser (possibly after this returned).
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return slurp(sb.fakes() / "xdg-open.log").find("/portal/") != std::string::npos;
  })) << slurp(sb.fakes() / "xdg-open.log");
}

TEST(Setup, ReadsTheKeyFromAFileOnStandardInput) {
  const struct {
    std::string content;
    int exitCode;
    std::string saved;
  } cases[] = {
      {" rArezu-from-a-file-0001 \nmore\n", 0, "rArezu-from-a-file-0001\n"},
      {"rArezu-no-line-feed", 1, ""},
  };
  // One port, held for the whole loop, serves every case's sandbox.
  testing_cli::LoopbackPort closed(false);
  for (const auto& c : cases) {
    Sandbox sb;
    noKeyService(sb, closed);
    const fs::path input = sb.write("input.txt", c.content);
    // /bin/sh runs with $0 set to the binary and $1 to the input file, so setup reads a redirected
    // file instead of the harness's input; the case without a final line feed must fail on EOF and
    // leave no key.
    auto r = sb.run({"-c", "exec \"$0\" setup < \"$1\"", DEZOZ_BINARY, input.string()}, "", "/bin/sh");
    EXPECT_EQ(r.exitCode, c.exitCode) << c.content << r.err;
    EXPECT_EQ(slurp(sb.home() / ".quira" / "rarezu-token"), c.saved);
    if (c.exitCode != 0) {
      EXPECT_EQ(r.err, "read token: EOF\n");
    }
  }
}

// Each message is checked as a prefix, so the empty-token text needs to match only up to the
// portal address; the upper-case prefix shows the prefix check is case-sensitive.
TEST(Setup, BadInputs) {
  const struct {
    std::string input, err;
  } cases[] = {
      {"\n", "empty token \u2014 create one at "},
      {"rArezu-no-line-feed", "read token: EOF\n"},
      {"", "read token: EOF\n"},
      {"RAREZU-wrong\n", "token should start with rArezu- (or legacy key-)\n"},
  };
  testing_cli::LoopbackPort closed(false);
  for (const auto& c : cases) {
    Sandbox sb;
    noKeyService(sb, closed);
    auto r = sb.run({"setup"}, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.input;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(sb.home() / ".quira" / "rarezu-token"));
  }
}

TEST(Setup, AKeyIsCheckedBeforeItIsSavedAndReplacedWithForceOrAfterARefusal) {
  const std::string revoked = "rArezu-revoked-000000", good = "rArezu-good-000000000", other = "rArezu-other-00000000";
  // The server answers 401 for the revoked key; any other key is accepted.
  testing_cli::SandboxServer service{{revoked + "=401"}};
  Sandbox sb;
  sb.useService(service.url());
  sb.setEnv("QUIRA_ALLOW_INSECURE_PORTAL", "1");
  const fs::path keyFile = sb.home() / ".quira" / "rarezu-token";

  // A refused key exits 1 and is never written.
  auto r = sb.run({"setup"}, revoked + "\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "Quira refused this key (HTTP 401 from Quira); it was not saved. Create a new one on the portal's "
            "Security tab.\n");
  EXPECT_FALSE(fs::exists(keyFile));

  ASSERT_EQ(sb.run({"setup"}, good + "\n").exitCode, 0);
  // Without --force a second key is ignored with the already-saved notice, still exiting 0, and
  // the file keeps the good key.
  r = sb.run({"setup"}, other + "\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Signing key already saved (rArezu-); dezoz-idava setup --force replaces it.\n", 0), 0u);
  EXPECT_EQ(slurp(keyFile), good + "\n");
  r = sb.run({"setup", "--force"}, other + "\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(slurp(keyFile), other + "\n");

  // A key the service refuses when a stamp uses it: the status views say so, and setup asks
  // for a new one without --force.
  sb.write("home/.quira/rarezu-token", revoked + "\n");
  sb.write("report.pdf", "%PDF-1.4\n%%EOF\n");
  ASSERT_EQ(sb.run({"stamp", "report.pdf"}).exitCode, 0);  // held
  const std::string refusedLine =
      "signing-key: refused by Quira at its last use \u2014 run dezoz-idava setup --force\n";
  EXPECT_NE(sb.run({"tray-status"}).out.find(refusedLine), std::string::npos);
  EXPECT_NE(sb.run({"tray-status", "--json"}).out.find("\"keyRefused\": true"), std::string::npos);
  EXPECT_NE(sb.run({"pending"}).out.find(refusedLine), std::string::npos);
  // After a recorded refusal, plain setup takes a new key without --force and says why first;
  // tray-status then reports the key as present.
  r = sb.run({"setup"}, good + "\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Quira refused the saved signing key at its last use: paste a new one.\n", 0), 0u) << r.out;
  EXPECT_EQ(slurp(keyFile), good + "\n");
  EXPECT_NE(sb.run({"tray-status"}).out.find("signing-key: present\n"), std::string::npos);
}

}  // namespace
