// `stamp FILE...` and `stamp -r FOLDER`: every document through the single stamp's path,
// a few at once over one client, with one progress line and one summary.
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "cmd/commands.h"
#include "cmd/desktop_hooks.h"
#include "cmd/output.h"
#include "cmd/progress_line.h"
#include "cmd/stamp_document.h"
#include "desktop/notify.h"
#include "folders/folders.h"
#include "held/views.h"
#include "helper/held_jobs.h"
#include "job/leftovers.h"
#include "job/names.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "stamping/batch.h"
#include "stamping/stamp_file.h"
#include "statustext/statustext.h"
#include "verify/receipt.h"

namespace cmd {

namespace {

// Requests in flight at once: enough to hide the service's latency, few enough to stay a
// polite client.
constexpr unsigned kWorkers = 8;

bool isPDFName(const std::string& name) { return base::asciiLower(job::nameExtension(name)) == ".pdf"; }

// The PDFs below `folder`, in name order, subfolders included. Links are not followed,
// hidden entries (temporary files among them) are passed by, and the output folder is left
// out, so stamping a folder that holds the results does not stamp the results.
void collectPDFs(const std::string& folder, const std::string& outDir, std::vector<std::string>& into) {
  auto entries = platform::readDir(folder);
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    if (base::hasPrefix(e.name, ".")) continue;
    const std::string path = base::joinPath({folder, e.name});
    auto info = platform::linkStatus(path);
    if (!info) continue;
    if (info->isDir) {
      auto abs = platform::absPath(path);
      if (!abs || *abs != outDir) collectPDFs(path, outDir, into);
    } else if (info->isRegular && isPDFName(e.name)) {
      into.push_back(path);
    }
  }
}

// What the batch stamps: files as given; with -r, the PDFs of each folder given (a folder
// without -r is refused before, by runStamp).
std::vector<std::string> documentsOf(const StampFlags& f, const std::string& outDir) {
  std::vector<std::string> docs;
  for (const std::string& operand : f.paths) {
    auto info = platform::fileStatus(operand);
    if (f.recursive && info && info->isDir) {
      collectPDFs(operand, outDir, docs);
    } else {
      docs.push_back(operand);  // a missing file fails as its own document
    }
  }
  return docs;
}

// The receipts already in the output folder whose copy stands beside them.
std::vector<stamping::StampedCopy> stampedIn(const std::string& folder) {
  std::vector<stamping::StampedCopy> copies;
  auto entries = platform::readDir(folder);
  if (!entries) return copies;
  for (const platform::DirEntry& e : *entries) {
    if (e.isDir || !verify::isReceiptName(e.name)) continue;
    auto record = verify::readReceipt(base::joinPath({folder, e.name}));
    if (!record) continue;
    copies.push_back(
        {record->sha256, record->byteLength, base::joinPath({folder, record->originalFile}), record->receiptID});
  }
  return copies;
}

// The stamp of one batch document, on the single stamp's path: a receipt whose results
// cannot be written is kept with a held job. After the first key problem the rest are held
// without asking the service, which would refuse them too; after an interrupt the rest are
// not started.
class BatchStamper {
 public:
  BatchStamper(const StampFlags& f, const auth::Channel& channel, const quiraapi::Client& client)
      : f_(f), channel_(channel), client_(client) {}

  stamping::DocumentOutcome operator()(const std::string& path, const job::HashProgress& onHash) {
    if (platform::interruptPending()) return {path, stamping::DocumentEnd::kSkipped, "not stamped: stopped"};
    const vlog::JobLog job = vlog::newJobId("cli");
    if (auto refusal = keyRefusal()) return hold(path, job, *refusal);
    auto r = stampDocument(f_, path, "", channel_, client_, job, onHash);
    if (r) {
      return {path, stamping::DocumentEnd::kStamped,
              fmt::format("stamped: {} (receipt {})", r->certificatePdf, r->receiptId)};
    }
    if (base::as<job::ReceiptInHand>(r.error())) {
      const KeptReceipt kept = keepReceipt(f_, path, "", job, r.error());
      return {path, stamping::DocumentEnd::kFailed,
              fmt::format("failed after the service issued receipt {}: {}; the receipt is safe: {} (the next stamp "
                          "or 'dezoz-idava pending --retry' writes the results)",
                          kept.receiptID, r.error(), kept.where)};
    }
    if (helper::isAuthFailure(r.error())) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (!refusal_) refusal_ = r.error();
      }
      return hold(path, job, r.error());
    }
    return {path, stamping::DocumentEnd::kFailed, fmt::format("failed: {}; nothing was written", r.error())};
  }

  std::optional<base::Error> keyRefusal() {
    std::lock_guard<std::mutex> lock(mu_);
    return refusal_;
  }

 private:
  stamping::DocumentOutcome hold(const std::string& path, const vlog::JobLog& job, const base::Error& cause) {
    auto held = holdDocument(f_, path, "", job, cause);
    if (!held)
      return {path, stamping::DocumentEnd::kFailed, fmt::format("failed: {} (not held: {})", cause, held.error())};
    return {path, stamping::DocumentEnd::kHeld, fmt::format("held (pending {}) until the key is accepted", held->id)};
  }

  const StampFlags& f_;
  const auth::Channel& channel_;
  const quiraapi::Client& client_;
  std::mutex mu_;
  std::optional<base::Error> refusal_;
};

std::string summaryLine(const stamping::BatchCounts& c, size_t total) {
  return fmt::format("{} document{}: {} stamped, {} held, {} failed, {} skipped\n", total, total == 1 ? "" : "s",
                     c.stamped, c.held, c.failed, c.skipped);
}

}  // namespace

int runStampBatch(const StampFlags& f, const auth::Channel& channel, const quiraapi::Client& client) {
  std::string outDir = f.outDir;
  if (outDir.empty()) {
    auto def = folders::defaultOutDir();
    if (!def) {
      std::fprintf(stderr, "stamp: %s\n", def.error().message().c_str());
      return 1;
    }
    outDir = *def;
  }
  if (auto abs = platform::absPath(outDir)) outDir = *abs;
  const std::vector<std::string> docs = documentsOf(f, outDir);

  // A killed earlier run's copies are settled first, so that none passes for stamped.
  job::settleLeftovers(outDir);
  stamping::BatchOptions options;
  options.workers = kWorkers;
  options.again = f.again;
  if (!f.again) options.stampedBefore = stampedIn(outDir);

  // An interrupt before a document's receipt came removes what that document's stamp made;
  // one that comes while results are written waits for them, then ends the batch below.
  platform::exitOnInterrupt("stopped; the documents reported above were kept, nothing else was written");
  StampFlags each = f;
  each.outDirSettled = true;  // settled above
  BatchStamper stamper(each, channel, client);
  ProgressLine progress;
  std::mutex mu;
  stamping::BatchProgress latest;
  latest.total = docs.size();
  Ticker ticker(progress, [&](std::chrono::nanoseconds) {
    std::lock_guard<std::mutex> lock(mu);
    return batchText(latest);
  });
  ticker.start();
  bool writeFailed = false;
  const stamping::BatchCounts counts = stamping::runBatch(
      docs, options, std::ref(stamper),
      [&](const stamping::DocumentOutcome& out) {
        if (out.end == stamping::DocumentEnd::kSkipped && platform::interruptPending()) return;
        const std::string line = fmt::format("{}: {}\n", out.path, out.text);
        const bool failed = out.end == stamping::DocumentEnd::kFailed;
        const bool written =
            progress.writeAbove([&] { return failed ? std::fputs(line.c_str(), stderr) >= 0 : writeOut(line); });
        writeFailed = writeFailed || (!written && !failed);
      },
      [&](const stamping::BatchProgress& p) {
        std::lock_guard<std::mutex> lock(mu);
        latest = p;
        progress.show(batchText(p));
      });
  ticker.stop();
  if (auto code = stoppedAfterResults()) return *code;
  if (!writeOut(summaryLine(counts, docs.size())) || writeFailed) return 1;

  if (auto refusal = stamper.keyRefusal()) {
    platform::exitOnInterrupt(fmt::format("stopped; {} documents stay held", counts.held));
    desktop::notifyUser(statustext::notifyTitle("held"),
                        held::notifyQueueHint(fmt::format("{} documents held until the key is accepted", counts.held)));
    helper::handleAuthFailure(helper::authReason(*refusal), stamping::stampFile, helperDesktop());
  } else if (counts.stamped > 0 && !held::listHeld().empty()) {
    helper::retryHeldJobs(stamping::stampFile, helperDesktop());
  }
  return counts.exitCode();
}

}  // namespace cmd
