// The print helper's job processor. It owns the document from the moment it is called:
// a stamped document is deleted, a held one moves into the pending folder, and a failed one
// stays where it was so nothing the user printed is lost.
#include <thread>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "cmd/opencomplete.h"
#include "cmd/retry.h"
#include "cmd/serve.h"
#include "cmd/stampcore.h"
#include "desktop/notify.h"
#include "pending/store.h"
#include "pending/views.h"
#include "platform/dirs.h"
#include "settings/settings.h"
#include "statuslang/statuslang.h"

namespace cmd {

namespace {

// Starts a retry pass or a sign-in prompt without holding up the printer's worker.
template <class F>
void inBackground(F work) {
  std::thread(std::move(work)).detach();
}

base::Error holdForSignIn(const vlog::Job& job, const winprint::Job& j, const job::stampTarget& target,
                          const base::Error& stampErr) {
  auto held = pending::holdJob(j.Path, target, true, j.Source, stampErr);
  if (!held) {
    job.Errorf("process: could not hold job: {} (PDF left at {})", held.error(), j.Path);
    return stampErr;
  }
  job.Printf("process: HELD as pending {} ({}); prompting for sign-in", held->ID, stampErr);
  desktop::notifyUser(statuslang::NotifyTitle("held"),
                      pending::notifyQueueHint(statuslang::NotifyBody("held", held->Title, held->ID)));
  inBackground([reason = authReason(stampErr)] { handleAuthFailure(reason, stampFile); });
  return {};
}

}  // namespace

winprint::Processor makeProcessor(const std::string& outDir) {
  return [outDir](const winprint::Job& j) -> base::Error {
    const vlog::Job job(j.ID);
    job.Printf("process: source={} title={} user={} format={} bytes={} path={}", j.Source, base::quote(j.Title),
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
        job.Printf("process: Save As cancelled by user \u2014 job discarded (not stamped, no credit used)");
        return {};
      }
      chosen = choice.path;
    }

    const job::stampTarget target{j.Title, outDir, chosen};
    auto r = stampFile(j.Path, target, job);
    if (r) {
      (void)platform::removePath(j.Path);
      desktop::notifyUser(statuslang::NotifyTitle("final"), statuslang::NotifyBody("final", j.Title, r->ReceiptID));
      openOnComplete(job, r->CertificatePDF);
      if (!pending::listPending().empty()) inBackground([] { retryPending(stampFile); });
      return {};
    }
    if (!isAuthFailure(r.error())) {
      desktop::notifyUser(statuslang::NotifyTitle("failed"),
                          statuslang::NotifyBody("failed", j.Title, r.error().message()));
      return r.error();
    }
    return holdForSignIn(job, j, target, r.error());
  };
}

}  // namespace cmd
