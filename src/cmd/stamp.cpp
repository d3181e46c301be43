// `stamp`: pdfs from the command line, on the channel the user names; more than one, or
// folders with -r, go to the batch (stamp_batch.cpp). A refused or missing key holds a
// copy of the document (the user's file stays) and opens the sign-in.
#include <fmt/format.h>

#include <cstdio>

#include "auth/channel.h"
#include "auth/console_setup.h"
#include "auth/credentials.h"
#include "base/flags.h"
#include "base/paths.h"
#include "base/quote.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/desktop_hooks.h"
#include "cmd/output.h"
#include "cmd/progress_line.h"
#include "cmd/stamp_document.h"
#include "desktop/notify.h"
#include "held/store.h"
#include "held/views.h"
#include "helper/held_jobs.h"
#include "origins/origins.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "quiraapi/client_for.h"
#include "settings/settings.h"
#include "stamping/open_on_complete.h"
#include "stamping/stamp_file.h"
#include "statustext/statustext.h"

namespace cmd {

namespace {

// Fills `f`; the exit code to end with after --help or a usage error, or nothing to go on.
std::optional<int> parseStampFlags(const Args& args, StampFlags& f) {
  base::FlagSet flags = commandFlags("stamp");
  // Without --channel, auth::preferredChannel() decides.
  flags.stringVar(&f.channel, "channel", auth::preferredChannel(), "quira | zapier");
  flags.stringVar(&f.outDir, "out-dir", "", "output directory");
  flags.stringVar(&f.name, "name", "", "document stem override");
  flags.boolVar(&f.open, "open", false,
                "on success, apply the OpenOnComplete setting (folder|pdf|none; see 'dezoz-idava config')");
  flags.boolVar(&f.recursive, "r", false, "stamp the PDFs in the given folders and their subfolders");
  flags.boolVar(&f.again, "again", false, "stamp documents again that already have a receipt in the output folder");
  flags.boolVar(&f.skipSetup, "skip-setup", false, "do not open first-run account dialog");
  flags.stringVar(&f.jobID, "job-id", "", "debug job id (for log correlation)");
  flags.stringVar(&f.title, "title", "", "job title used to prefill the Save As name (with -prompt-name)");
  flags.boolVar(&f.promptName, "prompt-name", false,
                "printer jobs: show a Save As dialog first when promptForFilename is on (cancel discards the job)");
  // The print helper's and the installers' own flags.
  for (const char* internal : {"skip-setup", "job-id", "title", "prompt-name"}) flags.hide(internal);
  if (auto code = parseCommandFlags(flags, args)) return code;
  // The remaining operands are the documents or folders to stamp.
  f.paths = flags.args();
  return std::nullopt;
}

void eprint(const std::string& text) { std::fputs(text.c_str(), stderr); }
// False when standard output failed (already said on standard error).
bool print(const std::string& text) { return writeOut(text); }

// The signing key for the key channel, running the console set-up when allowed. Returns the
// exit code to end with, or nothing to go on.
std::optional<int> ensureSigningKey(bool skipSetup) {
  // A saved rArezu- key means there is nothing to do; the skip and set-up paths run only without
  // one.
  if (auth::loadRArezuToken()) return std::nullopt;
  if (skipSetup) {
    // With --skip-setup no dialog opens; the run exits 1 with the portal address.
    eprint(fmt::format("no rArezu- signing key \u2014 run: dezoz-idava setup\nPortal: {}\n", origins::portalPageURL()));
    return 1;
  }
  if (base::Error e = auth::ensureReady()) {
    eprint(e.message() + "\n");
    // A failed set-up also raises a desktop notice pointing to the portal.
    desktop::notifyUser("Create a Quira customer account to get your signing key", origins::portalPageURL());
    return 1;
  }
  return std::nullopt;
}

// The client with the credential of the chosen channel; no switching between channels.
base::Result<quiraapi::Client> commandClient(const auth::Channel& channel) {
  auto client = quiraapi::clientFor(channel);
  if (client) return client;
  // Messages end in a newline because runStamp prints them to standard error without adding one;
  // only channels other than Zapier get the setup tip.
  if (channel == auth::kZapier) return base::errorf("{}\n", client.error());
  return base::errorf("{}\nTip: run dezoz-idava setup to create a customer account and rArezu- key instead.\n",
                      client.error());
}

int holdAfterKeyProblem(const vlog::JobLog& job, const StampFlags& f, const std::string& docName,
                        const std::string& explicitOut, const base::Error& stampErr) {
  // The held copy is of the first operand; this path runs only for a single document.
  auto held = holdDocument(f, f.paths.front(), explicitOut, job, stampErr);
  // Without a held copy, only the original stamp error is reported.
  if (!held) {
    eprint(fmt::format("stamp failed: {}\n", stampErr));
    return 1;
  }
  // Sets a new interrupt message, since a held job now exists.
  platform::exitOnInterrupt(fmt::format("stopped; the job stays held (pending {})", held->id));
  const bool shown =
      print(fmt::format("Quira did not accept the signing key; the job is saved (pending {}) and will be timestamped "
                        "after you sign in.\n",
                        held->id));
  desktop::notifyUser(statustext::notifyTitle("held"),
                      held::notifyQueueHint(statustext::notifyBody("held", docName, held->id)));
  // Opens the sign-in and retries held jobs. Its result does not change the exit code, which
  // depends only on whether standard output took the message.
  helper::handleAuthFailure(helper::authReason(stampErr), stamping::stampFile, helperDesktop());
  return shown ? 0 : 1;
}

}  // namespace

base::Result<job::Result> stampDocument(const StampFlags& f, const std::string& path, const std::string& explicitOut,
                                        const auth::Channel& channel, const quiraapi::Client& client,
                                        const vlog::JobLog& job, const job::HashProgress& onHash) {
  job.info("stamp start pdf={} channel={} out={} name={}", base::quote(path), f.channel, base::quote(f.outDir),
           base::quote(f.name));
  auto r = job::run({.source = path,
                     .outDir = f.outDir,
                     .nameOverride = f.name,
                     .outPath = explicitOut,
                     .channel = channel,
                     .client = &client,
                     .folderSettled = f.outDirSettled,
                     .onHash = onHash});
  if (!r) {
    // A ReceiptInHand error is logged by keepReceipt instead, along with where the receipt ended
    // up.
    if (!base::as<job::ReceiptInHand>(r.error())) job.error("stamp failed: {}", r.error());
    return r;
  }
  job.info("stamp ok receipt={} sha256={} cert={}", r->receiptId, r->sha256, base::quote(r->certificatePdf));
  return r;
}

base::Result<held::HeldJob> holdDocument(const StampFlags& f, const std::string& path, const std::string& explicitOut,
                                         const vlog::JobLog& job, const base::Error& stampErr) {
  // --name, when given, names the held job; otherwise the file's base name does.
  const std::string docName = !f.name.empty() ? f.name : base::baseName(path);
  auto held = held::holdJob(path, job::StampTarget{docName, f.outDir, explicitOut}, false, "cli", stampErr);
  if (!held) {
    // Both the stamp error and the holding error are logged, and the failed result goes back to
    // the caller.
    job.error("stamp failed ({}) and could not hold job: {}", stampErr, held.error());
    return held;
  }
  job.info("stamp: key rejected ({}); job HELD as pending {}", stampErr, held->id);
  return held;
}

KeptReceipt keepReceipt(const StampFlags& f, const std::string& path, const std::string& explicitOut,
                        const vlog::JobLog& job, const base::Error& err) {
  // Precondition: err carries a ReceiptInHand; runStamp checks this before calling, and kept is
  // used without a check.
  const auto* kept = base::as<job::ReceiptInHand>(err);
  const std::string docName = !f.name.empty() ? f.name : base::baseName(path);
  auto held = helper::holdWithReceipt(path, job::StampTarget{docName, f.outDir, explicitOut}, false, "cli", err);
  std::string where;
  if (!kept->recordPath.empty()) where = fmt::format("its record is {}", kept->recordPath);
  // With record path R and held job h1 in folder D, the text reads "its record is R; it is kept
  // with held job h1 in D"; with neither, the fallback sentence below.
  if (held) {
    where +=
        fmt::format("{}it is kept with held job {} in {}", where.empty() ? "" : "; ", held->id, held::heldJobsDir());
  }
  if (where.empty()) where = "it could not be written anywhere";
  job.error("stamp: receipt {} came but the results could not be written: {}; {}", kept->record.receiptID, err, where);
  // Returns the receipt id and that sentence for the console message.
  return {kept->record.receiptID, where};
}

std::optional<int> stoppedAfterResults() {
  // The results are already written here, so an interrupt only changes the message and the exit
  // code.
  if (!platform::interruptPending()) return std::nullopt;
  eprint("stopped; the results above were kept\n");
  return platform::kInterruptedExitCode;
}

int runStamp(const Args& args) {
  StampFlags f;
  if (auto code = parseStampFlags(args, f)) return *code;
  // Exit code 2 marks usage errors here and below; 1 marks a failure to stamp.
  if (f.paths.empty()) {
    eprint("stamp: PDF path required\n");
    return 2;
  }
  // Without -r, every operand is checked before anything is logged or stamped; a single folder
  // rejects the whole command.
  if (!f.recursive) {
    for (const std::string& operand : f.paths) {
      if (auto info = platform::fileStatus(operand); info && info->isDir) {
        eprint(fmt::format("stamp: {} is a folder: stamp -r {} stamps the PDFs in it\n", base::quote(operand),
                           base::quote(operand)));
        return 2;
      }
    }
  }
  // For example, "stamp a.pdf b.pdf" and "stamp -r docs" go to the batch, while "stamp a.pdf"
  // stays here.
  const bool batch = f.recursive || f.paths.size() > 1;
  // --name and --prompt-name name one output, so they conflict with a batch.
  if (batch && (!f.name.empty() || f.promptName)) {
    eprint("stamp: --name names one document; it cannot be used with several documents or -r\n");
    return 2;
  }
  // Logging starts only after the usage checks above pass.
  vlog::init("cli", false);

  auto channel = auth::parseChannel(f.channel);
  if (!channel) {
    eprint(channel.error().message() + "\n");
    return 2;
  }

  if (batch) {
    // The key check runs only for the channel equal to auth::kZapier, before the client is built;
    // the single-document path below does the same.
    if (*channel == auth::kZapier) {
      if (auto code = ensureSigningKey(f.skipSetup)) return *code;
    }
    auto client = commandClient(*channel);
    if (!client) {
      eprint(client.error().message());
      return 1;
    }
    return runStampBatch(f, *channel, *client);
  }

  // A given --job-id labels this run's log lines; otherwise a fresh id with the cli prefix does.
  const vlog::JobLog job = f.jobID.empty() ? vlog::newJobId("cli") : vlog::JobLog(f.jobID);
  const std::string& path = f.paths.front();
  std::string explicitOut;
  // The Save As dialog appears only with --prompt-name and when settings::prompt allows it.
  if (f.promptName && settings::prompt(settings::load().settings)) {
    // The suggestion is --title, else --name unless it is "document", else empty.
    const std::string suggested = !f.title.empty() ? f.title : (f.name == "document" ? "" : f.name);
    const desktop::SaveChoice choice = askSaveTarget(job, suggested, f.outDir);
    // Cancelling discards the job before any key check or service call, and exits 0 when the
    // message prints.
    if (!choice.goOn) {
      job.info("stamp: Save As cancelled by user \u2014 job discarded (not stamped, no credit used)");
      return print("Cancelled: the print was discarded (not timestamped).\n") ? 0 : 1;
    }
    explicitOut = choice.path;
  }

  if (*channel == auth::kZapier) {
    if (auto code = ensureSigningKey(f.skipSetup)) return *code;
  }
  auto client = commandClient(*channel);
  if (!client) {
    eprint(client.error().message());
    return 1;
  }

  // Until a result exists, an interrupt ends the run with this message.
  platform::exitOnInterrupt("stopped; nothing was written");
  const std::string docName = !f.name.empty() ? f.name : base::baseName(path);
  base::Result<job::Result> r = base::Error("not stamped");
  {
    // The block ends before any output. Ticker is destroyed first, in reverse declaration order,
    // which joins its thread and erases the line; then ProgressLine erases whatever remains.
    ProgressLine progress;
    Ticker waiting(progress, waitingText);
    const job::HashProgress onHash = [&](long long done, long long total) {
      // Only documents over kHashProgressFrom (64 MiB) show hashing progress; smaller ones show
      // nothing until hashing ends.
      if (total > kHashProgressFrom) progress.show(hashingText(docName, done, total));
      // Once hashing reaches the total, the ticker shows the time spent waiting for the service.
      // Repeated calls start only one thread, and no thread starts while the line is disabled.
      if (done >= total) waiting.start();
    };
    r = stampDocument(f, path, explicitOut, *channel, *client, job, onHash);
  }

  // Checked before the key case, because a receipt already issued must be kept rather than held
  // for a new stamp.
  if (!r && base::as<job::ReceiptInHand>(r.error())) {
    const KeptReceipt kept = keepReceipt(f, path, explicitOut, job, r.error());
    eprint(
        fmt::format("stamp failed after the service issued receipt {}: {}\nThe receipt is safe: {}.\nThe results "
                    "are written from it without asking the service again by the next stamp or "
                    "'dezoz-idava pending --retry'.\n",
                    kept.receiptID, r.error(), kept.where));
    // Exits 1, or with the interrupt code if the user stopped the run meanwhile.
    return stoppedAfterResults().value_or(1);
  }
  // A refused or missing key holds a copy and opens the sign-in instead of failing outright.
  if (!r && helper::isAuthFailure(r.error())) return holdAfterKeyProblem(job, f, docName, explicitOut, r.error());
  if (!r) {
    eprint(fmt::format("stamp failed: {}\nNothing was written.\n", r.error()));
    desktop::notifyUser(statustext::notifyTitle("failed"),
                        statustext::notifyBody("failed", docName, r.error().message()));
    return 1;
  }

  const bool shown =
      print(fmt::format("Saved:\n  {}\n  {}\n  {}\nReceipt: {}\nSHA-256: {}\nChannel: {}\n", r->originalPdf,
                        r->certificatePdf, r->receiptJson, r->receiptId, r->sha256, r->channel));
  // Flushed so the saved paths are out before a pending interrupt ends the run.
  std::fflush(stdout);
  if (auto code = stoppedAfterResults()) return *code;
  if (f.open) stamping::openOnComplete(job, r->certificatePdf);
  // After a success, any held jobs get a retry pass; its counts go only to the log.
  if (!held::listHeld().empty()) {
    const helper::RetryOutcome out = helper::retryHeldJobs(stamping::stampFile, helperDesktop());
    job.info("pending: {} stamped, {} remaining", out.stamped, out.remaining);
  }
  desktop::notifyUser(statustext::notifyTitle("final"), statustext::notifyBody("final", docName, r->receiptId));
  // Even after success, the run exits 1 when standard output failed.
  return shown ? 0 : 1;
}

}  // namespace cmd
