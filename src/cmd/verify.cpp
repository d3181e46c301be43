// The verify command: checks stamped copies against their receipt records, one pdf or a
// whole folder, and prints one line (or one JSON object) per document as it goes.
#include <cstdio>
#include <optional>
#include <string>

#include "auth/channel.h"
#include "base/flags.h"
#include "base/json_out.h"
#include "base/paths.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "cmd/progress_line.h"
#include "platform/fs.h"
#include "quiraapi/client_for.h"
#include "verify/checker.h"
#include "verify/report.h"

namespace cmd {

namespace {

// The account-channel client for --online, or nothing without an account token (the
// outcome then names the public lookup page instead).
std::optional<quiraapi::Client> onlineClient() {
  auto client = quiraapi::clientFor(auth::kQuira);
  if (!client) return std::nullopt;
  return std::move(*client);
}

// Prints outcomes as they come: lines and a closing tally, or one JSON array. After a
// failed write it prints nothing more; failed() tells the caller to stop.
class Printer {
 public:
  explicit Printer(bool asJSON) : asJSON_(asJSON) {}
  void add(const verify::Outcome& o) {
    tally_.add(o);
    if (asJSON_) {
      write((tally_.checked == 1 ? "[\n" : ",\n") + base::jsonText(verify::toJson(o)));
    } else {
      write(verify::textLine(o));
    }
  }
  bool failed() const { return !ok_; }
  // The closing text; the exit code.
  int finish() {
    if (asJSON_) {
      write(tally_.checked == 0 ? "[]\n" : "\n]\n");
    } else {
      write(tally_.summaryLine());
    }
    return ok_ ? tally_.exitCode() : 1;
  }

 private:
  void write(const std::string& text) { ok_ = ok_ && writeOut(text); }

  bool asJSON_;
  bool ok_ = true;
  verify::Tally tally_;
};

int usageError(const char* message) {
  std::fprintf(stderr, "dezoz-idava verify: %s (see dezoz-idava verify --help)\n", message);
  return 2;
}

}  // namespace

int runVerify(const Args& args) {
  base::FlagSet fs = commandFlags("verify");
  verify::Options opts;
  bool asJSON = false;
  fs.stringVar(&opts.receipt, "receipt", "", "the receipt record of the one PDF given (default: the one beside it)");
  fs.boolVar(&asJSON, "json", false, "print one JSON array of results");
  fs.boolVar(&opts.online, "online", false, "also ask the service whether each digest is registered");
  fs.boolVar(&opts.recursive, "r", false, "also check the receipts in subfolders");
  if (auto code = parseCommandFlags(fs, args)) return *code;
  const Args& paths = fs.args();
  if (paths.empty()) return usageError("name a stamped PDF or a folder of stamped results");
  if (!opts.receipt.empty()) {
    auto info = platform::fileStatus(paths[0]);
    if (paths.size() != 1 || (info && info->isDir)) return usageError("--receipt goes with exactly one PDF");
  }

  std::optional<quiraapi::Client> client;
  if (opts.online) client = onlineClient();
  opts.client = client ? &*client : nullptr;
  ProgressLine progress;
  opts.progress = [&progress](const std::string& path, long long done, long long total) {
    if (total > kHashProgressFrom) progress.show(hashingText(base::baseName(path), done, total));
  };

  Printer printer(asJSON);
  verify::Checker checker(opts);
  for (const std::string& path : paths) {
    checker.checkPath(path, [&](const verify::Outcome& o) {
      progress.clear();
      printer.add(o);
      if (printer.failed()) checker.stop();
    });
  }
  return printer.finish();
}

}  // namespace cmd
