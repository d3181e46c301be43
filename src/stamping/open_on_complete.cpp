/*
 * Opens a finished stamp's output according to the openOnComplete setting. The setting is read
 * again on every call. Mode "none" does nothing, the "pdf" mode opens the file, and any other mode
 * reveals the file in its folder. Every outcome, including a missing target or a failed open, ends
 * as one log line, and no error reaches the caller.
 */
#include "stamping/open_on_complete.h"

#include "base/quote.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "settings/settings.h"

namespace stamping {

base::Error openResult(const std::string& mode, const std::string& target) {
  if (mode == "pdf") return platform::shellOpen(target);
  return platform::revealInFolder(target);
}

void openOnComplete(const vlog::JobLog& job, const std::string& target) {
  const settings::Loaded loaded = settings::load();
  const std::string& mode = loaded.settings.openOnComplete;
  if (mode == "none") {
    job.info("open-on-complete: mode=none (from {}) \u2014 not opening", loaded.source);
    return;
  }
  // The target is checked before any shell call, so a missing file is logged with the stat error
  // rather than a vaguer failure from the shell.
  if (auto st = platform::fileStatus(target); !st) {
    job.error("open-on-complete: mode={} target missing {}: {}", mode, base::quote(target), st.error());
    return;
  }
  if (base::Error e = openResult(mode, target)) {
    job.error("open-on-complete: mode={} (from {}) target={} FAILED: {}", mode, loaded.source, base::quote(target), e);
    return;
  }
  job.info("open-on-complete: mode={} (from {}) target={} OK", mode, loaded.source, base::quote(target));
}

}  // namespace stamping
