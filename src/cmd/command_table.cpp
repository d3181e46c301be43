/*
 * Builds the command table once and serves every lookup from it. findCommand matches a word
 * against names and aliases in table order. commandFlags turns a command's synopsis and comments
 * into the heading and operand limit of its flag set. parseCommandFlags reduces the parse outcome
 * to an exit code, or to none when the handler should go on. usageText prints the listed commands
 * with their comments aligned in a column, followed by the fixed sections on logging, the first
 * install, the channels and the output files.
 */
#include "cmd/command_table.h"

#include <fmt/format.h>

#include "base/hosts.h"
#include "base/version.h"
#include "job/names.h"
#include "origins/builtin.h"
#include "origins/origins.h"
#include "printer/address.h"

namespace cmd {

namespace {

constexpr const char* kProgram = "dezoz-idava";
constexpr size_t kCommentColumn = 30;  // comments start at column 31
// Marks the commands that take any number of operands.
constexpr size_t kMany = base::FlagSet::kAnyNumber;

// Entries fill Command's fields in declaration order: name, aliases, synopsis, comments, handler,
// maxOperands and listed. An entry that stops early keeps 0 operands and stays listed. Their order
// here is the order of the usage text and of alias lookup.
std::vector<Command> makeTable() {
  // The synopses show the default helper address, so a user sees the value that --addr replaces.
  const std::string addr = printer::kDefaultAddr;
  return {
      {"setup",
       {"login"},
       "[--force]",
       {"first run: create a customer account and save an rArezu- signing key",
        "--force (or a key refused at its last use): replace the saved key"},
       runSetup},
      {"stamp",
       {},
       "[--channel=quira|zapier] [--out-dir DIR] [--name STEM] [--open] [--again] [-r] <file.pdf|folder>...",
       {"several documents, or with -r the PDFs in folders and their subfolders, are stamped at once;",
        "documents already stamped into DIR are skipped unless --again"},
       runStamp,
       kMany},
      {"verify",
       {},
       "[--receipt FILE] [--json] [--online] [-r] <file.pdf|folder>...",
       {"check stamped copies against their receipts and certificates (exit 0: all verified)"},
       runVerify,
       kMany},
      {"install-printer",
       {},
       fmt::format("[--addr {}]", addr),
       {"add the helper's printer: Windows' printer list, or a CUPS queue (Quira-Timestamp)"},
       runInstallPrinter},
      {"install-macos", {}, "[--bin PATH]", {"also install PDF Services menu items (legacy)"}, runInstallMacOS},
      {"serve",
       {},
       fmt::format("[--addr {}] [--out-dir DIR] [--no-ipp] [--no-watch] [--debug]", addr),
       {"print helper: IPP loopback printer + drop folder watcher"},
       runServe},
      {"ipp-selftest", {}, fmt::format("[--addr {}]", addr), {"probe the helper like Windows does"}, runIPPSelftest},
      {"config",
       {},
       "[--open-on-complete folder|pdf|none] [--prompt-for-filename true|false] [--machine | --file PATH]",
       {"after each print: reveal the certificate (folder, the default), open it (pdf), or nothing"},
       runConfig},
      {"pending",
       {"queue"},
       "[--json|--html|--retry]",
       {"the job queue, with brand labels; a hold id is not evidence; --retry stamps it now"},
       runPendingList},
      {"tray-status",
       {"status"},
       "[--json|--open] [--addr host:port]",
       {"tray substitute: held count, key, helper, queue URL"},
       runTrayStatus},
      {"menubar",
       {"tray"},
       "[--addr host:port] [--install|--uninstall|--foreground]",
       {"Windows notification-area icon or macOS menu bar, reading GET /status",
        "--install puts a Windows Startup shortcut or a macOS login agent in place"},
       runMenubar},
      {"mac-key-setup",
       {},
       "",
       {"macOS: native dialogs to keep a key, sign in, create an account or paste a key (run as the user)"},
       runMacKeySetup},
      {"version", {"-version", "--version"}, "[-v]", {}, runVersion},
      {"help", {"-h", "--help"}, "[COMMAND]", {"this text, or a command's flags"}, runHelp, 1, false},
      {"key-dialog", {}, "", {"the sign-in dialogs, for the tray and the installers"}, runKeyDialog, 0, false},
      {"installer-account",
       {},
       "--op OP --out FILE [--in FILE] [--token-out FILE]",
       {"the installer's account steps"},
       runInstallerAccount,
       0,
       false},
      {"validate-key",
       {},
       "--token-file FILE [--out FILE] [--save]",
       {"check a signing key with the service, and save it"},
       runValidateKey,
       0,
       false},
  };
}

std::string commandLine(const std::string& name, const std::string& synopsis) {
  // The space is dropped when the synopsis is empty, so mac-key-setup prints as "dezoz-idava
  // mac-key-setup" with no trailing blank.
  return fmt::format("{} {}{}{}", kProgram, name, synopsis.empty() ? "" : " ", synopsis);
}

std::string usageLine(const Command& c) {
  std::string line = "  " + commandLine(c.name, c.synopsis);
  const std::string indent(kCommentColumn, ' ');
  for (size_t i = 0; i < c.comments.size(); ++i) {
    // "  dezoz-idava setup [--force]" is 29 characters long, so it gets one space of padding and
    // its "#" lands in column 31. A line already 30 or more characters wide, such as stamp's, puts
    // even its first comment on a new indented line.
    if (i == 0 && line.size() < kCommentColumn) {
      line += std::string(kCommentColumn - line.size(), ' ');
    } else {
      // Each later comment starts a new line indented to the same column. A command with no
      // comments, such as version, prints only its command line.
      line += "\n" + indent;
    }
    line += "# " + c.comments[i];
  }
  return line + "\n";
}

}  // namespace

const std::vector<Command>& commandTable() {
  // The table is built on the first call. A function-local static is initialised once, even under
  // concurrent calls, and lives until exit, so the pointers from findCommand stay valid.
  static const std::vector<Command> kTable = makeTable();
  return kTable;
}

const Command* findCommand(const std::string& word) {
  for (const Command& c : commandTable()) {
    // A name is checked before that command's aliases, and the first command in table order to
    // match wins.
    if (c.name == word) return &c;
    for (const std::string& alias : c.aliases) {
      if (alias == word) return &c;
    }
  }
  return nullptr;
}

base::FlagSet commandFlags(const std::string& name) {
  const Command* c = findCommand(name);
  base::FlagSet flags(fmt::format("{} {}", kProgram, name), base::FlagSet::OnError::kReturn);
  // An unknown name still gets a flag set, named after the word as typed, but without a usage
  // heading or operand limit.
  if (c == nullptr) return flags;
  std::string heading = "Usage: " + commandLine(c->name, c->synopsis) + "\n";
  for (const std::string& comment : c->comments) heading += "  " + comment + "\n";
  flags.describe(heading, c->maxOperands);
  return flags;
}

std::optional<int> parseCommandFlags(base::FlagSet& flags, const Args& args) {
  switch (flags.parse(args)) {
    // No value means the handler continues with the parsed flags.
    case base::FlagSet::Outcome::kOk: return std::nullopt;
    case base::FlagSet::Outcome::kHelp: return 0;
    case base::FlagSet::Outcome::kError: return 2;
  }
  // The switch returns for each enumerator, so this line is reached only by a value outside the
  // enumeration.
  return 2;
}

std::string usageText() {
  std::string u =
      fmt::format("dezoz-idava {} \u2014 stamp a printed PDF with Quira (digests only)\n\n", base::kVersion);
  u += "Usage:\n";
  for (const Command& c : commandTable()) {
    // Unlisted commands such as key-dialog still dispatch and answer help, but they stay out of
    // this text.
    if (c.listed) u += usageLine(c);
  }
  u += "\n";
  u += "Logging: debug logging is off by default. Switch it on with QUIRA_LOG_LEVEL=debug,\n"
       "\"logLevel\": \"debug\" in ~/.quira/config.json, or serve --debug; it adds full IPP\n"
       "request dumps. Where the logs are: dezoz-idava version -v\n\n";
  u += fmt::format(
      "First install: opens the customer portal ({})\n"
      "so that you can create an account and mint an rArezu- signing key on the portal's\n"
      "Security tab. The key is stored in ~/.quira/rarezu-token (on Windows\n"
      "%USERPROFILE%\\.quira\\rarezu-token), readable by you alone.\n\n",
      origins::portalPageURL());
  u += "Channels:\n";
  // {:<24} pads the host to 24 columns so both channel descriptions start at the same column.
  u += fmt::format("  zapier (default)  {:<24} customer rArezu- signing key\n",
                   base::urlAuthority(origins::builtin::kZapierBase));
  u += fmt::format("  quira             {:<24} ~/.quira/auth.properties JWT\n\n",
                   base::urlAuthority(origins::builtin::kAPIBase));
  u += "Outputs in --out-dir (default ~/Documents/Quira Timestamps):\n";
  u += "  {name}.pdf\n";
  // Doubled braces print a literal "{name}" around the marker. The line above is not formatted, so
  // its braces are written singly.
  u += fmt::format("  {{name}}{}{{RECEIPTID}}.pdf\n", job::kCertificateMarker);
  u += fmt::format("  {{name}}{}\n", job::kRecordExt);
  u += "\nEach command's flags: dezoz-idava COMMAND --help\n";
  return u;
}

}  // namespace cmd
