// The print helper's job processor. It owns the document from the moment it is called:
// a stamped document is deleted, a held one moves into the pending folder, and a failed one
// stays where it was so nothing the user printed is lost.
#include <fmt/format.h>

#include <thread>

#include "base/quote.h"
#include "cmd/opencomplete.h"
#include "cmd/retry.h"
#include "cmd/serve.h"
#include "cmd/stampcore.h"
#include "desktop/notify.h"
#include "held/store.h"
#include "held/views.h"
#include "platform/dirs.h"
#include "settings/settings.h"
#include "statustext/statustext.h"

namespace cmd {

namespace {

// Starts a retry pass or a sign-in prompt without holding up the printer's worker.
template <class F>
void inBackground(F work) {
  std::thread(std::move(work)).detach();
}

base::Error holdForSignIn(const vlog::JobLog& job, const printer::ReceivedDocument& j, const job::StampTarget& target,
                          const base::Error& stampErr) {
  auto held = held::holdJob(j.path, target, true, j.source, stampErr);
  if (!held) {
    job.error("process: could not hold job: {} (PDF left at {})", held.error(), j.path);
    return stampErr;
  }
  job.info("process: HELD as pending {} ({}); prompting for sign-in", held->id, stampErr);
  desktop::notifyUser(statustext::notifyTitle("held"),
                      held::notifyQueueHint(statustext::notifyBody("held", held->title, held->id)));
  inBackground([reason = authReason(stampErr)] { handleAuthFailure(reason, stampFile); });
  return {};
}

}  // namespace

printer::Processor makeProcessor(const std::string& outDir) {
  return [outDir](const printer::ReceivedDocument& j) -> base::Error {
    const vlog::JobLog job(j.id);
    job.info("process: source={} title={} user={} format={} bytes={} path={}", j.source, base::quote(j.title),
             base::quote(j.user), j.format, j.bytes, base::quote(j.path));
    if (j.format.find("pdf") == std::string::npos && !sniffPDF(j.path)) {
      return base::errorf(
          "received {} (not PDF); raster\u2192PDF conversion is not implemented \u2014 file kept at {}. Set "
          "QUIRA_IPP_FORMATS=application/pdf",
          j.format, j.path);
    }

    std::string chosen;
    if (settings::prompt(settings::load().settings)) {
      const desktop::SaveChoice choice = askSaveTarget(job, j.title, outDir);
      if (!choice.goOn) {
        (void)platform::removePath(j.path);
        job.info("process: Save As cancelled by user \u2014 job discarded (not stamped, no credit used)");
        return {};
      }
      chosen = choice.path;
    }

    const job::StampTarget target{j.title, outDir, chosen};
    auto r = stampFile(j.path, target, job);
    if (r) {
      (void)platform::removePath(j.path);
      desktop::notifyUser(statustext::notifyTitle("final"), statustext::notifyBody("final", j.title, r->receiptId));
      openOnComplete(job, r->certificatePdf);
      if (!held::listHeld().empty()) inBackground([] { retryHeldJobs(stampFile); });
      return {};
    }
    if (!isAuthFailure(r.error())) {
      desktop::notifyUser(statustext::notifyTitle("failed"),
                          statustext::notifyBody("failed", j.title, r.error().message()));
      return r.error();
    }
    return holdForSignIn(job, j, target, r.error());
  };
}

}  // namespace cmd
