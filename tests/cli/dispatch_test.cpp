// The entry point as a user meets it: usage, version, help, unknown words, and a file
// path given in place of a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/harness.h"

namespace {

using testing_cli::Sandbox;
namespace fs = std::filesystem;

// The first line of the usage text. Tests check it only as a prefix of stderr, so the rest of the
// usage can change without breaking them.
const char* const kHeading = "dezoz-idava 0.3.6 \u2014 stamp a printed PDF with Quira (digests only)\n";

// Calling the program with no words counts as misuse, so it exits 2, while asking for help exits
// 0. Both send the usage to stderr and leave stdout empty.
TEST(Dispatch, NoArgumentsPrintsUsageToStderrAndExits2) {
  Sandbox sb;
  auto r = sb.run({});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  // rfind(x, 0) can match only at position 0, so it returns 0 exactly when stderr starts with the
  // heading and npos otherwise.
  EXPECT_EQ(r.err.rfind(kHeading, 0), 0u) << r.err;
}

TEST(Dispatch, HelpWordsPrintUsageToStderrAndExit0) {
  Sandbox sb;
  // All three spellings are treated as the help command, not as flags of some other command.
  for (const char* word : {"help", "-h", "--help"}) {
    auto r = sb.run({word});
    EXPECT_EQ(r.exitCode, 0) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_EQ(r.err.rfind(kHeading, 0), 0u) << word;
  }
}

// Scrapes the command words from usage lines that begin with two spaces and the program name, then
// checks their order and the layout of their comments.
TEST(Dispatch, UsageListsTheDocumentedCommandsInOrderWithAlignedComments) {
  Sandbox sb;
  const std::string usage = sb.run({"help"}).err;
  std::vector<std::string> commands;
  size_t pos = 0;
  while ((pos = usage.find("\n  dezoz-idava ", pos)) != std::string::npos) {
    // The marker is 15 characters long: newline (1), two spaces (2) and "dezoz-idava " (12).
    // Skipping it lands pos on the command word, and the next search starts past this match, so
    // the loop ends.
    pos += 15;
    // Takes the text up to the next space or newline. For example, "\n  dezoz-idava setup
    // [--force]" yields "setup".
    commands.push_back(usage.substr(pos, usage.find_first_of(" \n", pos) - pos));
  }
  // Vector equality checks both the set and the order. Aliases such as login, queue, status and
  // tray, and hidden words such as key-dialog, must not appear.
  EXPECT_EQ(commands, (std::vector<std::string>{"setup", "stamp", "verify", "install-printer", "install-macos", "serve",
                                                "ipp-selftest", "config", "pending", "tray-status", "menubar",
                                                "mac-key-setup", "version"}));
  // Comments start at column 31, on the command's line when it fits, else on the next.
  EXPECT_NE(usage.find("\n  dezoz-idava setup [--force] # first run: "), std::string::npos);
  // The stamp synopsis is too long for column 31, so its comment goes on the next line after 30
  // spaces.
  EXPECT_NE(usage.find("[--again] [-r] <file.pdf|folder>...\n                              # several documents"),
            std::string::npos);
  EXPECT_NE(
      usage.find(
          "[--debug]\n                              # print helper: IPP loopback printer + drop folder watcher\n"),
      std::string::npos);
  // Lists the three files written per document, in this order.
  EXPECT_NE(usage.find("\nOutputs in --out-dir (default ~/Documents/Quira Timestamps):\n  {name}.pdf\n"
                       "  {name}-quira-timestamp-{RECEIPTID}.pdf\n  {name}.quira.json\n"),
            std::string::npos);
  EXPECT_NE(usage.find("The key is stored in ~/.quira/rarezu-token (on Windows\n"
                       "%USERPROFILE%\\.quira\\rarezu-token), readable by you alone.\n"),
            std::string::npos);
  // The word must not appear anywhere in the usage.
  EXPECT_EQ(usage.find("Keychain"), std::string::npos);
  // The channel list starts with zapier, which is marked as the default.
  EXPECT_NE(usage.find("\nChannels:\n  zapier (default)"), std::string::npos);
}

TEST(Dispatch, VersionAndWithVTheLogFolder) {
  Sandbox sb;
  auto plain = sb.run({"version"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.out, "0.3.6\n");
  // The Sandbox points ProgramData at its own programdata folder, so the expected log folder lies
  // under the sandbox root.
  const std::string logs = "logs: " + (sb.programData() / "Quira" / "logs").string() + "\n";
  // The verbose flag works with one dash, two dashes, or an explicit =true value.
  for (const char* verbose : {"-v", "--v", "-v=true"}) {
    auto r = sb.run({"version", verbose});
    EXPECT_EQ(r.exitCode, 0) << verbose;
    EXPECT_EQ(r.out, "0.3.6\n" + logs) << verbose;
  }
  // "--version" and "-version" also work as the command word, and "-version" still accepts -v
  // after it.
  EXPECT_EQ(sb.run({"--version"}).out, "0.3.6\n");
  EXPECT_EQ(sb.run({"-version", "-v"}).out, "0.3.6\n" + logs);
}

TEST(Dispatch, VersionLogFolderFallsBackToThePlatformDefaultWithoutProgramData) {
  Sandbox sb;
  // With ProgramData gone, the log folder is the fixed /var/lib path shown below, not a path
  // relative to some other variable.
  sb.unsetEnv("ProgramData");
  EXPECT_EQ(sb.run({"version", "-v"}).out, "0.3.6\nlogs: /var/lib/Quira/logs\n");
}

TEST(Dispatch, UnknownCommandIsQuotedThenUsage) {
  Sandbox sb;
  // The word contains a tab and two double quotes, so the test can see how the error message
  // escapes them.
  auto r = sb.run({"frobnicate\t\"x\""});
  EXPECT_EQ(r.exitCode, 2);
  // The tab appears as backslash-t and each quote as backslash-quote inside the quoted word. The
  // usage heading follows on the very next line, and the exit code is 2.
  EXPECT_EQ(r.err.rfind("unknown command \"frobnicate\\t\\\"x\\\"\"\n" + std::string(kHeading), 0), 0u) << r.err;
}

TEST(Dispatch, CommandWordsAreCaseSensitive) {
  Sandbox sb;
  // Only the lower-case "help" is a help word, so "HELP" falls through to the unknown-command
  // path.
  auto r = sb.run({"HELP"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("unknown command \"HELP\"\n", 0), 0u);
}

TEST(Dispatch, AFirstWordNamingAnExistingPathReachesTheStampHandlerWithItsFlags) {
  Sandbox sb;
  // A minimal file with a PDF header and end marker. It exists on disk, so the dispatcher treats
  // it as a document rather than a command.
  const fs::path pdf = sb.write("doc.pdf", "%PDF-1.4\n%%EOF\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{pdf.string()}, {pdf.string(), "--out-dir", "out"}}) {
    auto r = sb.run(args);
    // Without a signing key the stamp command stops at once, which shows that the path and
    // its flags, not an unknown command, reached it.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.rfind("no rArezu- signing key", 0), 0u) << r.err;
  }
  // A folder reaches it too, which names the flag that stamps the PDFs in it.
  auto folder = sb.run({sb.home().string()});
  EXPECT_EQ(folder.exitCode, 2) << folder.err;
  EXPECT_EQ(folder.err.rfind("stamp: \"" + sb.home().string() + "\" is a folder: stamp -r ", 0), 0u) << folder.err;
  // The misspelled flag is reported by stamp's own flag parser, under stamp's name. This shows
  // that the words after the path are parsed as stamp flags.
  auto stray = sb.run({pdf.string(), "--outdir", "out"});
  EXPECT_EQ(stray.exitCode, 2);
  EXPECT_EQ(stray.err, "dezoz-idava stamp: unknown flag --outdir (see dezoz-idava stamp --help)\n");
}

TEST(Dispatch, AFirstWordEndingInPdfThatDoesNotExistIsAMissingFile) {
  Sandbox sb;
  // The .pdf suffix is matched in any letter case, and the word may include folders. A missing
  // document gives exit 1 and a one-line message with no usage.
  for (const char* word : {"nosuch.pdf", "Scans/Invoice.PDF"}) {
    auto r = sb.run({word, "--out-dir", "out"});
    EXPECT_EQ(r.exitCode, 1) << word;
    EXPECT_EQ(r.err, std::string("no such file: ") + word + "\n");
    EXPECT_EQ(r.out, "");
  }
  // A missing path without the .pdf suffix is not taken as a document, so it is reported as an
  // unknown command.
  EXPECT_EQ(sb.run({"nosuch.txt"}).err.rfind("unknown command \"nosuch.txt\"\n", 0), 0u);
}

// Every command word, and whether it takes operands.
const struct {
  // The word exactly as typed, including aliases and hidden words such as key-dialog.
  const char* name;
  // Whether the command accepts positional arguments. This decides whether the test below adds a
  // flag-after-operand case or a stray-operand case.
  bool operands;
} kCommands[] = {
    {"setup", false},           {"login", false},         {"stamp", true},       {"verify", true},
    {"install-printer", false}, {"install-macos", false}, {"serve", false},      {"ipp-selftest", false},
    {"config", false},          {"pending", false},       {"queue", false},      {"tray-status", false},
    {"status", false},          {"menubar", false},       {"tray", false},       {"mac-key-setup", false},
    {"version", false},         {"-version", false},      {"key-dialog", false}, {"installer-account", false},
    {"validate-key", false},    {"help", true},
};

// The command's own name, as its messages give it.
std::string canonical(const std::string& word) {
  // Aliases report errors under their main name. For example, "queue --bogus" is reported as
  // "dezoz-idava pending".
  if (word == "login") return "setup";
  if (word == "queue") return "pending";
  if (word == "status") return "tray-status";
  if (word == "tray") return "menubar";
  if (word == "-version") return "version";
  return word;
}

TEST(Dispatch, EveryCommandRefusesAnUnknownFlagOrAStrayOperandInOneLine) {
  Sandbox sb;
  for (const auto& c : kCommands) {
    const std::string name = "dezoz-idava " + canonical(c.name);
    // A bad flag is refused both bare and with a value. The message names only "--bogus", dropping
    // "=1".
    std::vector<std::vector<std::string>> bad = {{c.name, "--bogus"}, {c.name, "--bogus=1"}};
    // Puts a flag after an operand, to show that flags are still parsed there and not taken as one
    // more operand.
    if (c.operands) bad.push_back({c.name, "x.pdf", "--bogus"});
    for (const auto& args : bad) {
      auto r = sb.run(args);
      EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.err;
      // The exact match means the whole of stderr is this one line, with no usage dump after it.
      EXPECT_EQ(r.err, name + ": unknown flag --bogus (see " + name + " --help)\n");
      EXPECT_EQ(r.out, "") << c.name;
    }
    if (!c.operands) {
      auto r = sb.run({c.name, "stray"});
      EXPECT_EQ(r.exitCode, 2) << c.name;
      // Commands that take no operands name the first extra word they meet and exit 2.
      EXPECT_EQ(r.err, name + ": unexpected argument \"stray\" (see " + name + " --help)\n");
    }
  }
  // help takes at most one command name, so "stamp" is accepted and "verify" is the unexpected
  // one.
  auto extra = sb.run({"help", "stamp", "verify"});
  EXPECT_EQ(extra.exitCode, 2);
  EXPECT_EQ(extra.err, "dezoz-idava help: unexpected argument \"verify\" (see dezoz-idava help --help)\n");
}

TEST(Dispatch, EveryCommandsHelpShowsItsSynopsisAndTheFlagsAUserTypes) {
  Sandbox sb;
  for (const auto& c : kCommands) {
    // Skipped because the loop below also asks "help <word>", which for help itself would be a
    // different case.
    if (std::string(c.name) == "help") continue;
    const std::string name = canonical(c.name);
    std::vector<std::vector<std::string>> asks = {{c.name, "--help"}, {c.name, "-h"}};
    // "help <word>" is tried only for words that do not start with a dash, so "-version" is
    // checked only through --help and -h.
    if (c.name[0] != '-') asks.push_back({"help", c.name});
    for (const auto& args : asks) {
      auto r = sb.run(args);
      EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.name;
      // ASSERT stops this test here, because the synopsis taken below would be wrong if the text
      // did not start with "Usage:".
      ASSERT_EQ(r.err.rfind("Usage: dezoz-idava " + name, 0), 0u) << r.err;
      const std::string synopsis = r.err.substr(0, r.err.find('\n'));
      // Each listed flag in the form a user types, and in the synopsis.
      std::istringstream lines(r.err);
      for (std::string line; std::getline(lines, line);) {
        // Only lines indented by two spaces and starting with a dash are flag descriptions.
        if (line.rfind("  -", 0) != 0) continue;
        // The flag is the text from column 2 up to the next space or tab. For example, "
        // --out-dir DIR" gives "--out-dir".
        const std::string flag = line.substr(2, line.find_first_of(" \t", 2) - 2);
        // Help shows either a two-character short flag such as "-r" or a double-dash long flag. It
        // never shows the single-dash long form, even though the parser accepts that form.
        EXPECT_TRUE(flag.size() == 2 || flag.rfind("--", 0) == 0) << c.name << ": " << flag;
        EXPECT_NE(synopsis.find(flag), std::string::npos) << c.name << ": " << flag << " not in " << synopsis;
      }
    }
  }
  // The print helper's own flags are accepted but not shown.
  const std::string stamp = sb.run({"stamp", "--help"}).err;
  EXPECT_NE(stamp.find("<file.pdf|folder>..."), std::string::npos) << stamp;
  // These flags must not appear anywhere in stamp's help, not even in the synopsis.
  for (const char* internal : {"job-id", "skip-setup", "title", "prompt-name"}) {
    EXPECT_EQ(stamp.find(internal), std::string::npos) << internal;
  }
  // Help is only printed: setup does not prompt, serve does not start.
  EXPECT_EQ(sb.run({"setup", "--help"}, "rArezu-never-read\n").err.find("Paste"), std::string::npos);
}

TEST(Dispatch, OutputThatCannotBeWrittenFailsTheCommand) {
  Sandbox sb;
  // Single quotes keep the shell from splitting or expanding the binary's path.
  const std::string program = std::string("'") + DEZOZ_BINARY + "'";
  for (const char* command : {"version", "version -v", "pending", "pending --json", "tray-status --json", "config"}) {
    // Runs through /bin/sh so that stdout can be redirected to /dev/full, where every write fails
    // for lack of space.
    auto r = sb.run({"-c", program + " " + command + " >/dev/full"}, "", "/bin/sh");
    EXPECT_EQ(r.exitCode, 1) << command;
    // A failed write of stdout turns into exit 1 and this exact message, even though the command
    // itself succeeded.
    EXPECT_EQ(r.err, "write standard output failed\n") << command;
  }
}

TEST(Dispatch, HelperExecutableWithoutArgumentsRunsServe) {
  Sandbox sb;
  // The copy's file name alone changes what the program does when it gets no arguments.
  const fs::path helper = sb.root() / "dezoz-idavaPrintHelper.exe";
  fs::copy_file(DEZOZ_BINARY, helper);
  // serve would stay resident: its address is taken, so it ends at once and says so.
  testing_cli::LoopbackPort taken(true);
  sb.setEnv("QUIRA_IPP_ADDR", taken.addr());
  auto r = sb.run({}, "", helper.string());
  // No usage text means the nameless call went to serve and not to the usage path.
  EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("listen " + taken.addr() + ": "), std::string::npos) << r.err;
  // With an argument, ordinary dispatch applies.
  EXPECT_EQ(sb.run({"version"}, "", helper.string()).out, "0.3.6\n");
}

TEST(Dispatch, MacKeySetupExplainsItIsMacOSOnly) {
  Sandbox sb;
  auto r = sb.run({"mac-key-setup"});
  EXPECT_EQ(r.exitCode, 1);
  // The message goes to stdout, not stderr, and the exit code is still 1.
  EXPECT_EQ(r.out, "mac-key-setup is macOS-only (Windows uses the installer pages / key-dialog)\n");
}

}  // namespace
