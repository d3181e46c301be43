// The entry point as a user meets it: usage, version, help, unknown words, and a file
// path given in place of a command.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/harness.h"

namespace {

using testing_cli::Sandbox;
namespace fs = std::filesystem;

const char* const kHeading = "dezoz-idava 0.3.6 \u2014 stamp a printed PDF with Quira (digests only)\n";

TEST(Dispatch, NoArgumentsPrintsUsageToStderrAndExits2) {
  Sandbox sb;
  auto r = sb.run({});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(kHeading, 0), 0u) << r.err;
}

TEST(Dispatch, HelpWordsPrintUsageToStderrAndExit0) {
  Sandbox sb;
  for (const char* word : {"help", "-h", "--help"}) {
    auto r = sb.run({word});
    EXPECT_EQ(r.exitCode, 0) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_EQ(r.err.rfind(kHeading, 0), 0u) << word;
  }
}

TEST(Dispatch, UsageListsTheDocumentedCommandsInOrderWithAlignedComments) {
  Sandbox sb;
  const std::string usage = sb.run({"help"}).err;
  std::vector<std::string> commands;
  size_t pos = 0;
  while ((pos = usage.find("\n  dezoz-idava ", pos)) != std::string::npos) {
    pos += 15;
    commands.push_back(usage.substr(pos, usage.find_first_of(" \n", pos) - pos));
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"setup", "stamp", "stamp", "verify", "install-printer", "install-macos",
                                                "serve", "ipp-selftest", "config", "pending", "tray-status", "menubar",
                                                "mac-key-setup", "version"}));
  // Comments start at column 31, on the command's line when it fits, else on the next.
  EXPECT_NE(usage.find("\n  dezoz-idava setup [--force] # first run: "), std::string::npos);
  EXPECT_NE(
      usage.find(
          "[--debug]\n                              # print helper: IPP loopback printer + drop folder watcher\n"),
      std::string::npos);
  EXPECT_NE(usage.find("\nOutputs in --out-dir (default ~/Documents/Quira Timestamps):\n  {name}.pdf\n"
                       "  {name}-quira-timestamp-{RECEIPTID}.pdf\n  {name}.quira.json\n"),
            std::string::npos);
  EXPECT_NE(usage.find("The key is stored in ~/.quira/rarezu-token (on Windows\n"
                       "%USERPROFILE%\\.quira\\rarezu-token), readable by you alone.\n"),
            std::string::npos);
  EXPECT_EQ(usage.find("Keychain"), std::string::npos);
  EXPECT_NE(usage.find("\nChannels:\n  zapier (default)"), std::string::npos);
}

TEST(Dispatch, VersionAloneAndWithAnyFurtherWord) {
  Sandbox sb;
  auto plain = sb.run({"version"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.out, "0.3.6\n");
  const std::string logs = "logs: " + (sb.programData() / "Quira" / "logs").string() + "\n";
  for (const char* extra : {"-v", "anything"}) {
    auto r = sb.run({"version", extra});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0.3.6\n" + logs);
  }
  EXPECT_EQ(sb.run({"--version"}).out, "0.3.6\n");
  EXPECT_EQ(sb.run({"-version"}).out, "0.3.6\n");
}

TEST(Dispatch, VersionLogFolderFallsBackToThePlatformDefaultWithoutProgramData) {
  Sandbox sb;
  sb.unsetEnv("ProgramData");
  EXPECT_EQ(sb.run({"version", "-v"}).out, "0.3.6\nlogs: /var/lib/Quira/logs\n");
}

TEST(Dispatch, UnknownCommandIsQuotedThenUsage) {
  Sandbox sb;
  auto r = sb.run({"frobnicate\t\"x\""});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("unknown command \"frobnicate\\t\\\"x\\\"\"\n" + std::string(kHeading), 0), 0u) << r.err;
}

TEST(Dispatch, CommandWordsAreCaseSensitive) {
  Sandbox sb;
  auto r = sb.run({"HELP"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("unknown command \"HELP\"\n", 0), 0u);
}

TEST(Dispatch, DirectoryAsFirstArgumentIsAnUnknownCommand) {
  Sandbox sb;
  auto r = sb.run({sb.home().string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("unknown command"), std::string::npos);
}

TEST(Dispatch, ExistingFileAsFirstArgumentReachesTheStampHandler) {
  Sandbox sb;
  const fs::path pdf = sb.write("doc.pdf", "%PDF-1.4\n%%EOF\n");
  auto r = sb.run({pdf.string(), "ignored-word"});
  // Without a signing key the stamp command stops at once, which shows that the file, not
  // an unknown command, reached it.
  EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no rArezu- signing key"), std::string::npos) << r.err;
}

TEST(Dispatch, HelperExecutableWithoutArgumentsRunsServe) {
  Sandbox sb;
  const fs::path helper = sb.root() / "dezoz-idavaPrintHelper.exe";
  fs::copy_file(DEZOZ_BINARY, helper);
  // serve would stay resident: its address is taken, so it ends at once and says so.
  testing_cli::LoopbackPort taken(true);
  sb.setEnv("QUIRA_IPP_ADDR", taken.addr());
  auto r = sb.run({}, "", helper.string());
  EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("listen " + taken.addr() + ": "), std::string::npos) << r.err;
  // With an argument, ordinary dispatch applies.
  EXPECT_EQ(sb.run({"version"}, "", helper.string()).out, "0.3.6\n");
}

TEST(Dispatch, MacKeySetupExplainsItIsMacOSOnly) {
  Sandbox sb;
  auto r = sb.run({"mac-key-setup"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "mac-key-setup is macOS-only (Windows uses the installer pages / key-dialog)\n");
}

}  // namespace
