// The held-jobs views on the console: `pending` (table, JSON, HTML page) and `tray-status`
// (summary, JSON, opening the queue page).
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "auth/credentials.h"
#include "base/flags.h"
#include "base/text.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/desktop_hooks.h"
#include "cmd/output.h"
#include "held/store.h"
#include "held/views.h"
#include "helper/held_jobs.h"
#include "stamping/stamp_file.h"
#include "statustext/statustext.h"
#include "vlog/vlog.h"

namespace cmd {

namespace {

// Pads to a width counted in characters, as the table's columns are.
std::string padRight(const std::string& s, size_t width) {
  // Counts code points by stepping decodeRune's length, so "é" counts once; "abc" padded to 5
  // gives "abc  ". Text at or past the width is returned unchanged, which pushes later columns
  // right.
  size_t runes = 0;
  for (size_t i = 0; i < s.size(); i += base::decodeRune(s, i).len) ++runes;
  return runes >= width ? s : s + std::string(width - runes, ' ');
}

std::string tableRow(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  // Columns are 22, 28 and 16 characters wide with two blanks between them; the last column is not
  // padded.
  return padRight(a, 22) + "  " + padRight(b, 28) + "  " + padRight(c, 16) + "  " + d + "\n";
}

std::string consoleTable(const std::vector<held::HeldJob>& jobs) {
  std::string out = fmt::format("Pending print jobs \u00b7 {}\n", statustext::kPendingReceipt);
  out += fmt::format("Folder: {}\n", held::heldJobsDir());
  if (jobs.empty()) {
    out += "(empty) \u2014 nothing waiting for a signing key\n";
    out += fmt::format("Note: {}\n", held::kEvidenceNote);
    return out;
  }
  out += tableRow("HOLD_ID", "TITLE", "STATE", "CREATED");
  for (const auto& m : jobs) {
    std::string title = m.title.empty() ? "(untitled)" : m.title;
    // The limit is checked in bytes, so 15 two-byte letters (30 bytes) are cut too. The cut text
    // gets an ellipsis.
    if (title.size() > 28) title = std::string(base::cutUTF8(title, 25)) + "\u2026";
    out += tableRow(m.id, title, statustext::kPendingReceipt, m.created);
  }
  out += fmt::format("\n{} held \u00b7 sign in / setup key to stamp\n", jobs.size());
  out += fmt::format("{}\n", held::kEvidenceNote);
  return out;
}

std::string keyLine(const held::TraySnap& snap) {
  // A missing key is reported before a refusal, so the refusal line shows only when the key is
  // present.
  if (!snap.keyOk) return "signing-key: missing \u2014 run dezoz-idava setup\n";
  if (snap.keyRefused) return "signing-key: refused by Quira at its last use \u2014 run dezoz-idava setup --force\n";
  return "signing-key: present\n";
}

// `pending --retry`: every held job now, in this process; 0 when none is left.
int retryHeldNow() {
  // Logging is started under "cli" because this runs in the command's own process, not the helper.
  vlog::init("cli", false);
  const helper::RetryOutcome out = helper::retryHeldJobs(stamping::stampFile, helperDesktop());
  (void)writeOut(fmt::format("{} stamped, {} still held\n", out.stamped, out.remaining));
  if (out.remaining == 0) return 0;
  // Jobs that remain with no recorded failure are taken to be claimed by another process. A stop
  // on an authentication error adds the setup hint.
  std::string why = out.lastFailure.empty() ? "another process is sending them" : out.lastFailure;
  if (out.stoppedOnAuth) why += " \u2014 run dezoz-idava setup";
  std::fprintf(stderr, "still held: %s\n", why.c_str());
  return 1;
}

}  // namespace

int runPendingList(const Args& args) {
  base::FlagSet fs = commandFlags("pending");
  bool asJSON = false, asHTML = false, retry = false;
  fs.boolVar(&asJSON, "json", false, "machine-readable JSON (held jobs only; hold id is not evidence)");
  fs.boolVar(&asHTML, "html", false, "self-contained HTML job queue");
  fs.boolVar(&retry, "retry", false, "stamp the held jobs now (exit 1 when some stay held)");
  if (auto code = parseCommandFlags(fs, args)) return *code;
  // --retry outranks --json and --html, and JSON outranks HTML.
  if (retry) return retryHeldNow();

  if (asJSON) {
    const auto snap = held::traySnapshot("");
    auto text = held::encodeHeldJSON(held::listHeld(), snap);
    if (!text) {
      std::fprintf(stderr, "%s\n", text.error().message().c_str());
      return 1;
    }
    return writeOut(*text) ? 0 : 1;
  }
  if (asHTML) {
    const auto snap = held::traySnapshot("");
    return writeOut(held::renderHeldHTML(held::listHeld(), snap)) ? 0 : 1;
  }
  std::string table = consoleTable(held::listHeld());
  // The plain table takes no snapshot. It adds the key line only when the key was refused at last
  // use, and keyOk is set true so keyLine prints the refusal rather than "missing".
  if (auth::keyRefusedAtLastUse()) table += keyLine(held::TraySnap{.keyOk = true, .keyRefused = true});
  return writeOut(table) ? 0 : 1;
}

int runTrayStatus(const Args& args) {
  base::FlagSet fs = commandFlags("tray-status");
  bool asJSON = false, open = false;
  std::string addr;
  fs.boolVar(&asJSON, "json", false, "machine-readable JSON");
  fs.boolVar(&open, "open", false, "open the live /queue page (or write a temp HTML if helper is down)");
  fs.stringVar(&addr, "addr", held::configuredHelperAddr(), "helper loopback address to probe");
  if (auto code = parseCommandFlags(fs, args)) return *code;

  // One snapshot serves the JSON, the summary and --open, so all three describe the same state.
  const auto snap = held::traySnapshot(addr);
  if (asJSON) return writeOut(held::encodeTraySnapJSON(snap) + "\n") ? 0 : 1;

  std::string out = fmt::format("Quira Timestamping \u00b7 {}\n", snap.headline);
  out += snap.detail + "\n";
  out += fmt::format("held: {} \u00b7 state: {}\n", snap.held, statustext::kPendingReceipt);
  out += keyLine(snap);
  if (snap.helperUp) {
    out += fmt::format("helper: up \u00b7 {}\n", snap.health);
    out += fmt::format("queue:  {}\n", snap.queueUrl);
  } else {
    // When the helper is down, the lines point to starting serve on the probed address and to the
    // static HTML view.
    out += fmt::format("helper: down (start: dezoz-idava serve --addr {})\n", addr);
    out += "queue:  dezoz-idava pending --html\n";
  }
  out += fmt::format("{}\n", held::kEvidenceNote);
  const bool shown = writeOut(out);
  // The summary is written before the queue is opened. A failure to open exits 1 even when the
  // summary was shown.
  if (open) {
    if (base::Error e = held::openTrayQueue(snap)) {
      std::fprintf(stderr, "%s\n", e.message().c_str());
      return 1;
    }
  }
  return shown ? 0 : 1;
}

}  // namespace cmd
