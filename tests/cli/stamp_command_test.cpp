// The stamp command end to end: the built program against the sandbox service, with the
// sign-in dialogs answered by the fake powershell.exe.
#include <gtest/gtest.h>

#include <limits.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_ledger.h"
#include "cli/sandbox_server.h"
#include "desktop/base64.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

constexpr const char* kRevoked = "rArezu-revoked-000000";
constexpr const char* kBroken = "rArezu-broken-0000000";
constexpr const char* kGood = "rArezu-good-000000000";
constexpr const char* kSlow = "rArezu-slow-000000000";

using testsupport::slurp;

// One answer of the fake powershell.exe: a dialog's result line.
std::string dialogAnswer(const std::string& word, const std::vector<std::string>& values = {}) {
  std::string line = "0\t" + word;
  for (const auto& v : values) line += "|" + desktop::base64Encode(v);
  return line + "\n";
}

class StampCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service.url().empty());
    sb.useService(service.url());
    sb.setEnv("QUIRA_ALLOW_INSECURE_PORTAL", "1");
    fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", sb.root() / "report.pdf");
    original = slurp(sb.root() / "report.pdf");
    fs::create_directories(sb.home() / ".quira");
  }
  void saveKey(const std::string& key) { sb.write("home/.quira/rarezu-token", key + "\n"); }
  void fakePowerShell(const std::string& scenario) {
    fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/fakes/powershell.exe", sb.fakes() / "powershell.exe",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(sb.root() / "ps");
    sb.setEnv("FAKE_PS_DIR", (sb.root() / "ps").string());
    sb.write("ps/scenario", scenario);
  }
  std::string dialogMessage(int call) {
    std::stringstream env(slurp(sb.root() / "ps" / ("call-" + std::to_string(call) + ".env")));
    for (std::string entry; std::getline(env, entry, '\0');) {
      if (entry.rfind("QUIRA_DLG_MSG=", 0) == 0) return desktop::base64Decode(entry.substr(14)).value_or("?");
    }
    return "";
  }
  std::string log() {
    std::string all;
    for (const auto& f : testing_cli::filesContaining(sb.programData() / "Quira/logs", ".log")) all += slurp(f);
    return all;
  }
  fs::path out() const { return sb.home() / "Documents/Quira Timestamps"; }
  std::vector<fs::path> certificates() const { return testing_cli::filesContaining(out(), "-quira-timestamp-"); }
  std::vector<fs::path> held() const { return testing_cli::filesContaining(sb.root() / "pending", ".json"); }

  Sandbox sb;
  SandboxServer service{{"-polls", "3", std::string(kRevoked) + "=401", std::string(kBroken) + "=500",
                         std::string(kSlow) + "=delay=2500ms"}};
  std::string original;
};

TEST_F(StampCommand, StampsOnTheKeyChannelAndSaysWhereTheResultsAre) {
  saveKey(kGood);
  auto r = sb.run({"stamp", "report.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::regex saved(
      "Saved:\n  (.*/report\\.pdf)\n  (.*/report-quira-timestamp-([^/]+)\\.pdf)\n  (.*/report\\.quira\\.json)\n"
      "Receipt: (\\S+)\nSHA-256: ([0-9a-f]{64})\nChannel: zapier\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, saved)) << r.out;
  EXPECT_EQ(slurp(m[1].str()), original);
  EXPECT_EQ(m[3].str(), m[5].str());
  EXPECT_EQ(slurp(m[2].str()).rfind("%PDF-", 0), 0u);
  EXPECT_NE(slurp(m[4].str()).find("\"sha256\": \"" + m[6].str() + "\""), std::string::npos);
  EXPECT_EQ(slurp(sb.root() / "report.pdf"), original);
  EXPECT_NE(log().find("stamp ok receipt=" + m[5].str()), std::string::npos) << log();
  EXPECT_NE(log().find("notify: Final receipt ready \u2014 report.pdf"), std::string::npos);
}

TEST_F(StampCommand, TheAccountChannelAliasNeedsNoPermissionVariable) {
  sb.write("home/.quira/auth.properties", "access_token=tok-good\n");
  auto r = sb.run({"stamp", "-channel", "mcp", "--out-dir", "out", "report.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nChannel: quira\n"), std::string::npos) << r.out;
  EXPECT_EQ(testing_cli::filesContaining(sb.root() / "out", ".quira.json").size(), 1u);
}

TEST_F(StampCommand, BadUsage) {
  saveKey(kGood);
  const struct {
    std::vector<std::string> args;
    int code;
    const char* errStart;
  } cases[] = {
      {{"stamp"}, 2, "stamp: PDF path required\n"},
      {{"stamp", "-channel", "fax", "report.pdf"}, 2, ""},
      {{"stamp", "report.pdf", "-bogus"}, 2, "dezoz-idava stamp: unknown flag -bogus (see dezoz-idava stamp --help)\n"},
      {{"stamp", "report.pdf", "--out-dir"}, 2, "dezoz-idava stamp: flag --out-dir needs a value"},
      {{"stamp", "-h"}, 0, "Usage: dezoz-idava stamp "},
  };
  for (const auto& c : cases) {
    auto r = sb.run(c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(StampCommand, FlagsMayStandBeforeOrAfterTheDocument) {
  saveKey(kGood);
  fs::copy_file(sb.root() / "report.pdf", sb.root() / "-dash.pdf");
  const struct {
    std::vector<std::string> args;
    const char* outDir;
  } orders[] = {
      {{"stamp", "report.pdf", "--out-dir", "a"}, "a"},           {{"stamp", "--out-dir", "b", "report.pdf"}, "b"},
      {{"stamp", "--out-dir=c", "--", "report.pdf"}, "c"},        {{"stamp", "--out-dir", "d", "--", "-dash.pdf"}, "d"},
      {{"report.pdf", "--name", "Named", "--out-dir", "e"}, "e"},
  };
  for (const auto& o : orders) {
    auto r = sb.run(o.args);
    ASSERT_EQ(r.exitCode, 0) << o.outDir << ": " << r.err;
    EXPECT_EQ(testing_cli::filesContaining(sb.root() / o.outDir, ".quira.json").size(), 1u) << o.outDir;
  }
  EXPECT_TRUE(fs::exists(sb.root() / "e" / "Named.quira.json"));
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_FALSE(fs::exists(sb.fakes() / "xdg-open.log"));

  auto r = sb.run({"stamp", "report.pdf", "--open"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The opener runs on after the command: wait for its whole line.
  ASSERT_TRUE(testsupport::waitUntil([&] { return slurp(sb.fakes() / "xdg-open.log").ends_with('\n'); }));
  EXPECT_EQ(slurp(sb.fakes() / "xdg-open.log"), out().string() + "\n");  // the folder is revealed
}

TEST_F(StampCommand, ARefusedKeyHoldsACopyAndTheSignInStampsItInTheSameRun) {
  saveKey(kRevoked);
  fakePowerShell(dialogAnswer("login", {"ann@sandbox.example", "Sandbox-pass-1", ""}));
  auto r = sb.run({"stamp", "report.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::regex heldLine(
      "Quira did not accept the signing key; the job is saved \\(pending [0-9]{8}-[0-9]{6}-[0-9a-f]{6}\\) and will "
      "be timestamped after you sign in\\.\n");
  EXPECT_TRUE(std::regex_match(r.out, heldLine)) << r.out;
  EXPECT_EQ(dialogMessage(1),
            "Quira did not accept your signing key (it may have expired or been revoked). Please sign in again.\n\n"
            "1 print job(s) are saved and will be timestamped as soon as you sign in.");
  EXPECT_EQ(slurp(sb.root() / "report.pdf"), original);  // the user's file stays
  EXPECT_TRUE(held().empty());
  ASSERT_EQ(certificates().size(), 1u);
  EXPECT_NE(log().find("pending: after sign-in: 1 stamped, 0 remaining"), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(sb.root() / "pending/.prompt.lock"));
}

TEST_F(StampCommand, AJobHeldEarlierIsStampedAfterTheNextSuccess) {
  saveKey(kRevoked);
  fakePowerShell(dialogAnswer("cancel"));
  auto r = sb.run({"stamp", "report.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(held().size(), 1u);
  EXPECT_NE(log().find("pending: sign-in cancelled; 1 job(s) kept in"), std::string::npos) << log();
  EXPECT_TRUE(certificates().empty());

  saveKey(kGood);
  fs::copy_file(sb.root() / "report.pdf", sb.root() / "second.pdf");
  r = sb.run({"stamp", "second.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(certificates().size(), 2u);
  EXPECT_NE(log().find("pending: 1 stamped, 0 remaining"), std::string::npos) << log();
}

TEST_F(StampCommand, AServiceErrorFailsWithoutHolding) {
  saveKey(kBroken);
  auto r = sb.run({"stamp", "report.pdf"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("stamp failed: zapier stamp HTTP 500: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(held().empty());
  EXPECT_NE(log().find("notify: Failed \u2013 retrying \u2014 report.pdf"), std::string::npos) << log();
}

// A folder below `base` whose path is `length` bytes long; its parents exist, it does not.
fs::path deepFolder(const fs::path& base, size_t length) {
  fs::path dir = base;
  while (length - dir.string().size() > 201) dir /= std::string(200, 'd');
  fs::create_directories(dir);
  return dir / std::string(length - dir.string().size() - 1, 'o');
}

TEST_F(StampCommand, AFolderWhereAResultsPathWouldPassTheSystemsLimitFailsBeforeTheServiceIsAsked) {
  saveKey(kGood);
  const struct {
    const char* name;
    size_t folderLength;
    int exitCode;
  } cases[] = {
      // Every result and its temporary file fit, with the longest receipt id and any suffix.
      {"deep, with room for the results", PATH_MAX - 300, 0},
      // The copy and the receipt record would fit; the certificate, whose name holds the
      // receipt id, would not.
      {"too deep for the certificate", PATH_MAX - 45, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = deepFolder(sb.root() / c.name, c.folderLength);
    const size_t issuedBefore = testing_cli::issuedReceipts(service.url()).size();
    auto r = sb.run({"stamp", "--out-dir", folder.string(), "report.pdf"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), issuedBefore + 1);
      EXPECT_EQ(slurp(folder / "report.pdf"), original);
      EXPECT_EQ(testing_cli::filesContaining(folder, "-quira-timestamp-").size(), 1u);
      EXPECT_TRUE(fs::exists(folder / "report.quira.json"));
      continue;
    }
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "stamp failed: the output folder \"" + folder.string() +
                  "\" is too deep: the results' paths there would pass the system's limit");
    EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), issuedBefore);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(folder.parent_path()));
    EXPECT_TRUE(held().empty());
  }
}

TEST_F(StampCommand, WithoutAKeyOrAConsoleItSaysHowToGetOneAndStampsNothing) {
  const std::string portal = "Portal: https://portal.quira.example/portal/\n";
  auto r = sb.run({"stamp", "report.pdf"}, "");  // standard input is a pipe
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "no rArezu- signing key \u2014 run: dezoz-idava setup\n" + portal);
  EXPECT_NE(log().find("notify: Create a Quira customer account to get your signing key \u2014 https://"),
            std::string::npos);
  // Standard input from the null device (as under cron) is no console either.
  r = sb.run({"-c", std::string("exec '") + DEZOZ_BINARY + "' stamp report.pdf </dev/null"}, "", "/bin/sh");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "no rArezu- signing key \u2014 run: dezoz-idava setup\n" + portal);
  r = sb.run({"stamp", "-skip-setup", "report.pdf"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "no rArezu- signing key \u2014 run: dezoz-idava setup\n" + portal);
  r = sb.run({"stamp", "-channel", "quira", "report.pdf"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("\nTip: run dezoz-idava setup to create a customer account and rArezu- key instead.\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_TRUE(held().empty());
}

TEST_F(StampCommand, SaveAsChoosesThePathOrDiscardsThePrint) {
  saveKey(kGood);
  sb.setEnv("QUIRA_PROMPT_FOR_FILENAME", "1");
  const fs::path chosen = sb.root() / "chosen" / "Board minutes.pdf";
  fs::create_directories(chosen.parent_path());
  fakePowerShell("0\tcancel\n0\tok|" + desktop::base64Encode(chosen.string()) + "\n");
  auto r = sb.run({"stamp", "-prompt-name", "-title", "Minutes", "report.pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Cancelled: the print was discarded (not timestamped).\n");
  EXPECT_TRUE(testing_cli::filesContaining(out(), ".pdf").empty());  // the dialog's start folder only

  r = sb.run({"stamp", "-prompt-name", "-title", "Minutes", "report.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(slurp(chosen), original);
  EXPECT_EQ(testing_cli::filesContaining(chosen.parent_path(), "Board minutes-quira-timestamp-").size(), 1u);
}

// A terminal is a console: without a key the command asks for one, saves it and stamps.
TEST_F(StampCommand, OnATerminalWithoutAKeyItAsksForOneAndStamps) {
  const std::string cmd = std::string(DEZOZ_BINARY) + " stamp report.pdf";
  auto tty = sb.run({"-qec", cmd, "/dev/null"}, std::string(kGood) + "\n", "/usr/bin/script");
  ASSERT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("Paste rArezu- signing key: "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("Saved:"), std::string::npos) << tty.out;
  EXPECT_EQ(slurp(sb.home() / ".quira/rarezu-token").find(kGood), 0u);
}

// The progress line appears only on a terminal: `script` gives the program one.
TEST_F(StampCommand, AConsoleSeesProgressWhileHashingAndWaitingAndThenAnErasedLine) {
  sb.write("home/.quira/auth.properties", "access_token=tok-good\n");
  {
    std::ofstream big(sb.root() / "big.pdf", std::ios::binary);
    big << original;
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 70; ++i) big << block;
  }
  const std::string cmd = std::string(DEZOZ_BINARY) + " stamp -channel quira big.pdf";
  auto tty = sb.run({"-qec", cmd, "/dev/null"}, "", "/usr/bin/script");
  ASSERT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("\rhashing big.pdf: "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(" of 71 MB)"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("\rwaiting for the service (0s)"), std::string::npos) << tty.out;
  EXPECT_TRUE(std::regex_search(tty.out, std::regex("\r +\rSaved:"))) << tty.out;

  auto plain = sb.run({"stamp", "-channel", "quira", "big.pdf"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
}

TEST_F(StampCommand, AConsoleSeesTheSecondsWhileTheKeyChannelAnswersSlowly) {
  saveKey(kSlow);
  const std::string cmd = std::string(DEZOZ_BINARY) + " stamp report.pdf";
  auto tty = sb.run({"-qec", cmd, "/dev/null"}, "", "/usr/bin/script");
  ASSERT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("\rwaiting for the service (0s)"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("\rwaiting for the service (2s)"), std::string::npos) << tty.out;
  EXPECT_TRUE(std::regex_search(tty.out, std::regex("\r +\rSaved:"))) << tty.out;

  auto plain = sb.run({"stamp", "report.pdf"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
}

}  // namespace
