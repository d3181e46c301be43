#include "cmd/dispatch.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>

#include "auth/channel.h"
#include "base/hosts.h"
#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "base/version.h"
#include "cmd/commands.h"
#include "folders/folders.h"
#include "job/names.h"
#include "origins/builtin.h"
#include "origins/origins.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "printer/address.h"
#include "vlog/vlog.h"

namespace cmd {

namespace {

// Executables whose base name holds this marker are the print helper.
constexpr const char* kHelperMarker = "printhelper";
constexpr size_t kCommentColumn = 30;  // comments start at column 31

std::string commandLine(const std::string& synopsis, const std::vector<std::string>& comments) {
  std::string line = "  dezoz-idava " + synopsis;
  const std::string indent(kCommentColumn, ' ');
  for (size_t i = 0; i < comments.size(); ++i) {
    if (i == 0 && line.size() < kCommentColumn) {
      line += std::string(kCommentColumn - line.size(), ' ');
    } else {
      line += "\n" + indent;
    }
    line += "# " + comments[i];
  }
  return line + "\n";
}

void printUsage() { std::fputs(usageText().c_str(), stderr); }

}  // namespace

std::string usageText() {
  std::string u =
      fmt::format("dezoz-idava {} \u2014 stamp a printed PDF with Quira (digests only)\n\n", base::kVersion);
  u += "Usage:\n";
  u += commandLine("setup [--force]", {"first run: create a customer account and save an rArezu- signing key",
                                       "--force (or a key refused at its last use): replace the saved key"});
  u += commandLine("stamp [--channel=quira|zapier] [--out-dir DIR] [--name STEM] [--open] <file.pdf>", {});
  u += commandLine("stamp [--again] [--out-dir DIR] <file.pdf>... | -r <folder>...",
                   {"many at once; documents already stamped into DIR are skipped unless --again"});
  u += commandLine("verify [--receipt FILE] [--json] [--online] [-r] <file.pdf|folder>...",
                   {"check stamped copies against their receipts and certificates (exit 0: all verified)"});
  u += commandLine("install-printer",
                   {"add the helper's printer: Windows' printer list, or a CUPS queue (Quira-Timestamp)"});
  u += commandLine("install-macos", {"also install PDF Services menu items (legacy)"});
  u += commandLine(fmt::format("serve [--addr {}] [--no-ipp] [--no-watch] [--debug]", printer::kDefaultAddr),
                   {"print helper: IPP loopback printer + drop folder watcher"});
  u += commandLine(fmt::format("ipp-selftest [--addr {}]", printer::kDefaultAddr),
                   {"probe the helper like Windows does"});
  u += commandLine("config [--open-on-complete folder|pdf|none] [--machine | --file PATH]",
                   {"after each print: reveal the certificate (folder, the default), open it (pdf), or nothing"});
  u += commandLine("pending [--json|--html]", {"the job queue, with brand labels; a hold id is not evidence"});
  u += commandLine("tray-status [--json|--open]", {"tray substitute: held count, key, helper, queue URL"});
  u += commandLine("menubar [--addr host:port] [--install|--uninstall|--foreground]",
                   {"Windows notification-area icon or macOS menu bar, reading GET /status",
                    "--install puts a Windows Startup shortcut or a macOS login agent in place"});
  u +=
      commandLine("mac-key-setup",
                  {"macOS: native dialogs to keep a key, sign in, create an account or paste a key (run as the user)"});
  u += commandLine("version", {});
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
  u += fmt::format("  zapier (default)  {:<24} customer rArezu- signing key\n",
                   base::urlAuthority(origins::builtin::kZapierBase));
  u += fmt::format("  quira             {:<24} ~/.quira/auth.properties JWT\n\n",
                   base::urlAuthority(origins::builtin::kAPIBase));
  u += "Outputs in --out-dir (default ~/Documents/Quira Timestamps):\n";
  u += "  {name}.pdf\n";
  u += "  {name}-quira-timestamp-{RECEIPTID}.pdf\n";
  u += fmt::format("  {{name}}{}\n", job::kRecordExt);
  return u;
}

bool isPrintHelperExecutable() {
  auto exe = platform::executablePath();
  return exe && base::toLower(base::baseName(*exe)).find(kHelperMarker) != std::string::npos;
}

int dispatch(std::vector<std::string> args) {
  if (args.size() <= 1 && isPrintHelperExecutable()) args.push_back("serve");
  if (args.size() <= 1) {
    printUsage();
    return 2;
  }
  const std::string& word = args[1];
  const Args rest(args.begin() + 2, args.end());

  using Handler = int (*)(const Args&);
  static const std::map<std::string, Handler> kWithArgs = {
      {"stamp", runStamp},
      {"verify", runVerify},
      {"serve", runServe},
      {"ipp-selftest", runIPPSelftest},
      {"pending", runPendingList},
      {"queue", runPendingList},
      {"tray-status", runTrayStatus},
      {"status", runTrayStatus},
      {"menubar", runMenubar},
      {"tray", runMenubar},
      {"config", runConfig},
      {"installer-account", runInstallerAccount},
      {"validate-key", runValidateKey},
      {"install-printer", runInstallPrinter},
      {"install-macos", runInstallMacOS},
      {"setup", runSetup},
      {"login", runSetup},
  };
  // These handlers take no arguments: anything after the word is ignored.
  static const std::map<std::string, Handler> kWithoutArgs = {
      {"key-dialog", runKeyDialog},
      {"mac-key-setup", runMacKeySetup},
  };
  if (auto it = kWithArgs.find(word); it != kWithArgs.end()) return it->second(rest);
  if (auto it = kWithoutArgs.find(word); it != kWithoutArgs.end()) return it->second({});
  if (word == "version" || word == "-version" || word == "--version") {
    std::printf("%s\n", base::kVersion);
    if (!rest.empty()) std::printf("logs: %s\n", folders::logDir().c_str());
    return 0;
  }
  if (word == "help" || word == "-h" || word == "--help") {
    printUsage();
    return 0;
  }

  // Not a command: a path to an existing file (not a folder) is stamped on the preferred
  // channel, with every further argument.
  if (auto st = platform::fileStatus(word); st && !st->isDir) {
    Args stampArgs = {"-channel", auth::preferredChannel()};
    stampArgs.insert(stampArgs.end(), args.begin() + 1, args.end());
    return runStamp(stampArgs);
  }
  std::fprintf(stderr, "unknown command %s\n", base::quote(word).c_str());
  printUsage();
  return 2;
}

}  // namespace cmd
