// The print helper's job processor. It owns the document from the moment it is called:
// a stamped document is deleted, a held one moves into the pending folder, and a failed one
// stays where it was so nothing the user printed is lost.
#include <thread>

#include <fmt/format.h>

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

base::Error holdForSignIn(const vlog::JobLog& job, const printer::ReceivedDocument& j, const job::stampTarget& target,
                          const base::Error& stampErr) {
  auto held = held::holdJob(j.Path, target, true, j.Source, stampErr);
  if (!held) {
    job.error("process: could not hold job: {} (PDF left at {})", held.error(), j.Path);
    return stampErr;
  }
  job.info("process: HELD as pending {} ({}); prompting for sign-in", held->ID, stampErr);
  desktop::notifyUser(statustext::NotifyTitle("held"),
                      held::notifyQueueHint(statustext::NotifyBody("held", held->Title, held->ID)));
  inBackground([reason = authReason(stampErr)] { handleAuthFailure(reason, stampFile); });
  return {};
}

}  // namespace

printer::Processor makeProcessor(const std::string& outDir) {
  return [outDir](const printer::ReceivedDocument& j) -> base::Error {
    const vlog::JobLog job(j.ID);
    job.info("process: source={} title={} user={} format={} bytes={} path={}", j.Source, base::quote(j.Title),
               base::quote(j.User), j.Format, j.Bytes, base::quote(j.Path));
    if (j.Format.find("pdf") == std::string::npos && !sniffPDF(j.Path)) {
      return base::errorf(
          "received {} (not PDF); raster\u2192PDF conversion is not implemented \u2014 file kept at {}. Set "
          "QUIRA_IPP_FORMATS=application/pdf",
          j.Format, j.Path);
    }

    std::string chosen;
    if (settings::Prompt(settings::Load().settings)) {
      const desktop::SaveChoice choice = askSaveTarget(job, j.Title, outDir);
      if (!choice.goOn) {
        (void)platform::removePath(j.Path);
        job.info("process: Save As cancelled by user \u2014 job discarded (not stamped, no credit used)");
        return {};
      }
      chosen = choice.path;
    }

    const job::stampTarget target{j.Title, outDir, chosen};
    auto r = stampFile(j.Path, target, job);
    if (r) {
      (void)platform::removePath(j.Path);
      desktop::notifyUser(statustext::NotifyTitle("final"), statustext::NotifyBody("final", j.Title, r->ReceiptID));
      openOnComplete(job, r->CertificatePDF);
      if (!held::listHeld().empty()) inBackground([] { retryHeldJobs(stampFile); });
      return {};
    }
    if (!isAuthFailure(r.error())) {
      desktop::notifyUser(statustext::NotifyTitle("failed"),
                          statustext::NotifyBody("failed", j.Title, r.error().message()));
      return r.error();
    }
    return holdForSignIn(job, j, target, r.error());
  };
}

}  // namespace cmd
