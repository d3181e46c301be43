#include "helper/processor.h"

#include <fmt/format.h>

#include <thread>

#include "base/quote.h"
#include "hash/hash.h"
#include "held/store.h"
#include "held/views.h"
#include "platform/dirs.h"
#include "printer/sniff.h"
#include "settings/settings.h"
#include "stamping/open_on_complete.h"
#include "statustext/statustext.h"

namespace helper {

namespace {

// Starts a retry pass or a sign-in prompt without holding up the printer's worker.
template <class F>
void inBackground(F work) {
  std::thread(std::move(work)).detach();
}

base::Error holdForSignIn(const vlog::JobLog& job, const printer::ReceivedDocument& j, const job::StampTarget& target,
                          const base::Error& stampErr, const Desktop& desktop) {
  auto held = held::holdJob(j.path, target, true, j.source, stampErr);
  if (!held) {
    job.error("process: could not hold job: {} (PDF left at {})", held.error(), j.path);
    return stampErr;
  }
  job.info("process: HELD as pending {} ({}); prompting for sign-in", held->id, stampErr);
  desktop.notify(statustext::notifyTitle("held"),
                 held::notifyQueueHint(statustext::notifyBody("held", held->title, held->id)));
  inBackground([reason = authReason(stampErr), desktop] { handleAuthFailure(reason, stamping::stampFile, desktop); });
  return {};
}

// The service stamped but the results could not be written: the receipt stays with a held
// job, whose results the next retry pass writes without asking the service again.
base::Error keepReceipt(const vlog::JobLog& job, const printer::ReceivedDocument& j, const job::StampTarget& target,
                        const base::Error& err, const Desktop& desktop) {
  const auto* kept = base::as<job::ReceiptInHand>(err);
  auto held = holdWithReceipt(j.path, target, true, j.source, err);
  if (!held) {
    job.error("process: receipt {} came but its results and the held job could not be written: {}; {} (PDF left at {})",
              kept->record.receiptID, err, held.error(), j.path);
    return err;
  }
  job.info("process: receipt {} kept with held job {}; results not written yet: {}", kept->record.receiptID, held->id,
           err);
  desktop.notify(statustext::notifyTitle("failed"), statustext::notifyBody("failed", j.title, err.message()));
  return {};
}

// A dropped document may change after it was handed on (its writer kept it open): it is
// deleted only while its bytes are still those the receipt covers, so nothing the receipt
// does not cover is ever lost; the drop folder hands a kept one on again.
void removeIfAsStamped(const vlog::JobLog& job, const std::string& path, const std::string& stampedSha256) {
  auto now = hash::fileSha256(path);
  if (now && *now == stampedSha256) {
    (void)platform::removePath(path);
    return;
  }
  job.info("process: {} changed after it was hashed; kept", base::quote(path));
}

}  // namespace

printer::Processor makeProcessor(const std::string& outDir, const Desktop& desktop) {
  return [outDir, desktop](const printer::ReceivedDocument& j) -> base::Error {
    const vlog::JobLog job(j.id);
    job.info("process: source={} title={} user={} format={} bytes={} path={}", j.source, base::quote(j.title),
             base::quote(j.user), base::quote(j.format), j.bytes, base::quote(j.path));
    const bool mustBePDF = j.source == "ipp" || j.format.find("pdf") == std::string::npos;
    if (mustBePDF && !printer::isPDF(j.path)) {
      return base::errorf(
          "received {} (not PDF); raster\u2192PDF conversion is not implemented \u2014 file kept at {}. Set "
          "QUIRA_IPP_FORMATS=application/pdf",
          j.format, j.path);
    }

    std::string chosen;
    if (settings::prompt(settings::load().settings)) {
      const std::optional<std::string> choice = desktop.askSaveTarget(job, j.title, outDir);
      if (!choice) {
        (void)platform::removePath(j.path);
        job.info("process: Save As cancelled by user \u2014 job discarded (not stamped, no credit used)");
        return {};
      }
      chosen = *choice;
    }

    const job::StampTarget target{j.title, outDir, chosen};
    auto r = stamping::stampFile(j.path, target, job);
    if (r) {
      removeIfAsStamped(job, j.path, r->sha256);
      desktop.notify(statustext::notifyTitle("final"), statustext::notifyBody("final", j.title, r->receiptId));
      stamping::openOnComplete(job, r->certificatePdf);
      if (!held::listHeld().empty()) inBackground([desktop] { retryHeldJobs(stamping::stampFile, desktop); });
      return {};
    }
    if (base::as<job::ReceiptInHand>(r.error())) return keepReceipt(job, j, target, r.error(), desktop);
    if (!isAuthFailure(r.error())) {
      desktop.notify(statustext::notifyTitle("failed"), statustext::notifyBody("failed", j.title, r.error().message()));
      return r.error();
    }
    return holdForSignIn(job, j, target, r.error(), desktop);
  };
}

}  // namespace helper
