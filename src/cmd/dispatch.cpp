/*
 * Chooses what runs from the first word. With no word, an executable named as the print helper
 * runs serve, and anything else prints the usage and exits 2. A command name or alias runs its
 * handler with the words after it. A word that names a document goes to stamp as its operand, and
 * other words are reported as unknown. The help and version handlers also live here.
 */
#include "cmd/dispatch.h"

#include <fmt/format.h>

#include <cstdio>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "base/version.h"
#include "cmd/command_table.h"
#include "cmd/output.h"
#include "folders/folders.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace cmd {

namespace {

// Executables whose base name holds this marker are the print helper.
constexpr const char* kHelperMarker = "printhelper";

void printUsage() { std::fputs(usageText().c_str(), stderr); }

// A first word that is no command but names a document: an existing path, or a name that
// ends in .pdf (which then does not exist).
bool namesDocument(const std::string& word) {
  // The .pdf test ignores case, so "SCAN.PDF" counts as a document even when the file does not
  // exist.
  return static_cast<bool>(platform::fileStatus(word)) || base::toLower(word).ends_with(".pdf");
}

}  // namespace

bool isPrintHelperExecutable() {
  auto exe = platform::executablePath();
  // The marker may sit anywhere in the base name and case is ignored, so "Dezoz-PrintHelper.exe"
  // matches. An unknown executable path never matches.
  return exe && base::toLower(base::baseName(*exe)).find(kHelperMarker) != std::string::npos;
}

int runVersion(const Args& args) {
  base::FlagSet flags = commandFlags("version");
  bool verbose = false;
  flags.boolVar(&verbose, "v", false, "also print where the logs are");
  if (auto code = parseCommandFlags(flags, args)) return *code;
  std::string text = fmt::format("{}\n", base::kVersion);
  if (verbose) text += fmt::format("logs: {}\n", folders::logDir());
  return writeOut(text) ? 0 : 1;
}

int runHelp(const Args& args) {
  base::FlagSet flags = commandFlags("help");
  if (auto code = parseCommandFlags(flags, args)) return *code;
  if (flags.args().empty()) {
    printUsage();
    return 0;
  }
  const Command* c = findCommand(flags.args().front());
  if (c == nullptr) {
    std::fprintf(stderr, "unknown command %s\n", base::quote(flags.args().front()).c_str());
    return 2;
  }
  // "help stamp" runs stamp's own handler with --help, whose flag set prints that command's usage.
  return c->handler({"--help"});
}

int dispatch(std::vector<std::string> args) {
  // Only a bare start becomes serve. Any argument given to the helper executable is dispatched as
  // usual.
  if (args.size() <= 1 && isPrintHelperExecutable()) args.push_back("serve");
  if (args.size() <= 1) {
    printUsage();
    return 2;
  }
  const std::string& word = args[1];
  if (const Command* c = findCommand(word)) return c->handler(Args(args.begin() + 2, args.end()));
  if (namesDocument(word)) {
    // A missing document exits 1 with its name, rather than treating the word as an unknown
    // command.
    if (!platform::fileStatus(word)) {
      std::fprintf(stderr, "no such file: %s\n", word.c_str());
      return 1;
    }
    // The slice starts at the document word, so it becomes stamp's first operand.
    return runStamp(Args(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "unknown command %s\n", base::quote(word).c_str());
  printUsage();
  return 2;
}

}  // namespace cmd
