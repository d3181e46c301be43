// Job records, spooling of documents, and the worker that hands each one to the processor.
#include <fmt/format.h>

#include <exception>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/kill_point.h"
#include "printer/records.h"
#include "printer/sniff.h"
#include "printer/spool.h"
#include "vlog/vlog.h"

namespace printer {

namespace {

// Size of each read from the request body and of the buffer reused for it; receiveDocument checks
// its size limit once per chunk, before writing that chunk.
constexpr size_t kCopyChunk = 256 * 1024;

// Picks the spool file's extension by substring match on the document format, and the first match
// wins: "application/pdf" gives ".pdf", "image/pwg-raster" ".pwg", "image/urf" ".urf",
// "application/postscript" ".ps", and anything else, such as "application/octet-stream", ".bin".
std::string spoolExtension(const std::string& format) {
  if (format.find("pdf") != std::string::npos) return ".pdf";
  if (format.find("pwg-raster") != std::string::npos) return ".pwg";
  if (format.find("urf") != std::string::npos) return ".urf";
  if (format.find("postscript") != std::string::npos) return ".ps";
  return ".bin";
}

// True for an empty string or one holding only whitespace, so an attribute made of spaces counts
// as absent.
bool blank(const std::string& s) { return base::trimSpace(s).empty(); }

}  // namespace

// Registers a new job under mu and returns a pointer to its entry in jobs. It returns nullptr when
// the document is to follow in a later request and jobLimits.waiting jobs already wait for theirs.
// Expiry runs first, so jobs whose wait ran out no longer count towards that limit.
IppJob* IPPServer::createJob(const ipp::Message& req, DocumentFrom from) {
  std::lock_guard lock(mu);
  const MonoTime now = std::chrono::steady_clock::now();
  expireJobsLocked(now);
  if (from == DocumentFrom::kSendDocument) {
    size_t waiting = 0;
    // Counts only pending jobs without a document; jobs that are receiving or processing one do
    // not count.
    for (const auto& [jobId, j] : jobs) waiting += j.state == kJobPending && !j.hasDocument ? 1 : 0;
    if (waiting >= jobLimits.waiting) {
      vlog::info("ipp: refused Create-Job: {} jobs wait for their document", waiting);
      return nullptr;
    }
  }
  // Each call takes the next value of nextID while holding mu.
  const int64_t id = ++nextID;
  const vlog::JobLog log = vlog::newJobId("ipp");
  std::string jobName = "document";
  // The first non-blank of job-name and document-name names the job; if both are blank or missing,
  // the name stays "document".
  for (const char* attr : {"job-name", "document-name"}) {
    if (std::string v = attrString(req.operation, attr); !blank(v)) {
      jobName = v;
      break;
    }
  }
  std::string format = attrString(req.operation, "document-format");
  if (blank(format)) format = "application/octet-stream";
  // operator[] inserts the entry that the returned pointer refers to; when trimming,
  // expireJobsLocked skips entries whose receiving flag is set.
  IppJob& j = jobs[id];
  j.id = id;
  j.logID = log.id();
  j.name = jobName;
  j.user = attrString(req.operation, "requesting-user-name");
  j.format = format;
  j.state = kJobPending;
  j.reasons = "none";
  j.created = now;
  // Marked under this lock, so the job cannot leave the history before its document is in.
  j.hasDocument = j.receiving = from == DocumentFrom::kThisRequest;
  log.info("ipp: created job {} name={} user={} format={}", id, base::quote(j.name), base::quote(j.user),
           base::quote(j.format));
  return &j;
}

// Streams the request body into a new spool file, writes its spool record and queues it for the
// worker. Each refusal removes the file, aborts the job through setState and answers with an error
// status. Precondition: job came from createJob.
ipp::Message IPPServer::receiveDocument(const ipp::Message& req, HTTPRequest& r, IppJob* job) {
  const vlog::JobLog log(job->logID);
  std::string format;
  {
    // hasDocument stops expireJobsLocked from aborting the job for lack of a document, and
    // receiving stops the history trim from erasing the entry while this function still holds the
    // pointer.
    std::lock_guard lock(mu);
    job->hasDocument = true;
    job->receiving = true;
    format = job->format;
  }
  // Clears receiving on every way out, early error returns and exceptions included, after the
  // job's final state has been set.
  struct Received {
    IPPServer& server;
    IppJob* job;
    ~Received() {
      std::lock_guard lock(server.mu);
      job->receiving = false;
    }
  } received{*this, job};
  std::string full;
  // room is the most bytes this document may take; full holds the reason whenever spool or disk
  // space, rather than the per-document cap, set it.
  const int64_t room = roomForADocument(full);
  if (room <= 0) {
    log.error("ipp: document refused: {}", full);
    setState(job->id, kJobAborted, "aborted-by-system", full);
    return newResp(req, ipp::kStatusBusy, full);
  }
  // A file left by an earlier helper under the same name (a job id repeats across processes
  // started within one second) is kept: the new document takes the next free name.
  auto file = platform::createNumbered(spoolDir, job->logID, spoolExtension(format), 0600);
  if (!file) {
    log.error("ipp: create spool file: {}", file.error());
    setState(job->id, kJobAborted, "aborted-by-system", file.error().message());
    return newResp(req, ipp::kStatusInternalError, "spool failed");
  }
  int64_t written = 0;
  bool tooLarge = false;
  base::Error failure;
  std::string buf(kCopyChunk, '\0');
  for (;;) {
    // A request with no body reader reads as zero bytes and ends up as an empty document.
    auto n = r.body ? r.body(buf.data(), buf.size()) : base::Result<size_t>(size_t{0});
    if (!n) {
      failure = n.error();
      break;
    }
    if (*n == 0) break;
    // A chunk that would pass room is never written. Example: with room 600,000 and 524,288 bytes
    // written after two chunks, a third chunk of 262,144 would make 786,432, so the loop stops.
    if (written + static_cast<int64_t>(*n) > room) {
      tooLarge = true;
      break;
    }
    if (auto e = file->write(std::string_view(buf.data(), *n))) {
      failure = e;
      break;
    }
    written += static_cast<int64_t>(*n);
  }
  const std::string path = file->path();
  // The document reaches the disk before the printer answers: an accepted job survives a
  // crash of the helper or of the machine.
  if (!failure && written > 0) failure = file->sync();
  // A close error counts only if nothing failed earlier, so the first error is the one reported.
  if (auto e = file->close(); e && !failure) failure = e;
  if (tooLarge) {
    (void)platform::removePath(path);  // not accepted: the client still has it
    // room equals the cap only when no spool or disk limit lowered it. In that case the client
    // gets the too-large status; otherwise it gets busy with the reason from roomForADocument.
    const bool cap = room == limits.documentBytes;
    const std::string why = cap ? fmt::format("the document is larger than {} bytes", limits.documentBytes) : full;
    log.error("ipp: document refused after {} bytes: {}", written, why);
    setState(job->id, kJobAborted, "aborted-by-system", why);
    return newResp(req, cap ? ipp::kStatusRequestEntityTooLarge : ipp::kStatusBusy, why);
  }
  if (failure) {
    log.error("ipp: read document after {} bytes: {}", written, failure);
    (void)platform::removePath(path);  // not accepted: the client still has it
    setState(job->id, kJobAborted, "aborted-by-system", failure.message());
    return newResp(req, ipp::kStatusInternalError, "read failed");
  }
  // Logged once the document is accepted: for an empty one now, else once its record is
  // on the disk (a kill before that leaves a document no client was told was taken).
  const auto logReceived = [&] {
    log.info("ipp: received {} bytes format={} magic={} \u2192 {}", written, base::quote(format),
             base::quote(sniff(path)), path);
  };
  // An empty document gets a success answer, but its job ends aborted and neither a record nor a
  // file remains.
  if (written == 0) {
    logReceived();
    (void)platform::removePath(path);  // nothing to keep: a client sending empty documents leaves no files
    setState(job->id, kJobAborted, "aborted-by-system", "empty document");
    ipp::Message resp = newResp(req, ipp::kStatusOK, "empty document");
    resp.job = jobAttrs(*job, r);
    return resp;
  }
  // The record carries the log id, which also named the spool file, and the IPP job id that
  // processOne reports state to.
  ReceivedDocument j;
  j.id = job->logID;
  j.ippJobId = job->id;
  j.source = "ipp";
  j.title = job->name;
  j.user = job->user;
  j.format = format;
  j.path = path;
  j.bytes = written;
  j.received = std::chrono::system_clock::now();
  // The record is written before the queue push and the success answer; if writing it fails, the
  // document is removed and the job aborted.
  if (auto e = writeSpoolRecord(j)) {
    log.error("ipp: record spooled document: {}", e);
    (void)platform::removePath(path);
    setState(job->id, kJobAborted, "aborted-by-system", e.message());
    return newResp(req, ipp::kStatusInternalError, "spool failed");
  }
  logReceived();
  // From here on, processOne moves the job's state on through setState.
  queue->push(std::move(j));
  ipp::Message resp = newResp(req, ipp::kStatusOK, "");
  resp.job = jobAttrs(*job, r);
  return resp;
}

// Returns the smallest of three limits: the per-document cap, what the spool's total limit leaves
// after the files now in spoolDir, and the free disk space above diskReserve. It writes into full
// why a lower limit won. Example: a 100 MB cap, a 500 MB total and 450 MB spooled give 50 MB and
// the spool-full message.
int64_t IPPServer::roomForADocument(std::string& full) const {
  int64_t room = limits.documentBytes;
  int64_t spooled = 0;
  // If the folder can't be read, spooled stays 0. Directories are skipped, and linkStatus sizes a
  // link itself, not its target.
  if (auto entries = platform::readDir(spoolDir)) {
    for (const platform::DirEntry& e : *entries) {
      if (e.isDir) continue;
      if (auto st = platform::linkStatus(base::joinPath({spoolDir, e.name}))) spooled += st->size;
    }
  }
  if (limits.totalBytes - spooled < room) {
    room = limits.totalBytes - spooled;
    full = fmt::format("the spool is full ({} MB of documents wait); try again later", spooled >> 20);
  }
  // The disk check comes last, so its message replaces the spool one when both lower room; a
  // failed freeSpace call skips it.
  if (auto free = platform::freeSpace(spoolDir); free && *free - limits.diskReserve < room) {
    room = *free - limits.diskReserve;
    full = fmt::format("the spool's disk is nearly full ({} MB free); try again later", *free >> 20);
  }
  return room;
}

// Handles the documents in recovered_ first, then takes queued ones until pop returns an empty
// optional, which ends the worker.
void IPPServer::worker() {
  for (const ReceivedDocument& j : recovered_) processOne(j);
  recovered_.clear();
  while (std::optional<ReceivedDocument> j = queue->pop()) processOne(*j);
}

void IPPServer::processOne(const ReceivedDocument& j) {
  const vlog::JobLog log(j.id);
  setState(j.ippJobId, kJobProcessing, "job-printing", "stamping");
  const auto t0 = std::chrono::steady_clock::now();
  const base::Error err = runProcessor(process, j);
  const std::string took = base::durationMillis(std::chrono::steady_clock::now() - t0);
  // Finished either way: a stamped document is gone, a held one moved, a failed one kept
  // where it is; none of them is handed to the processor again.
  platform::killPoint("ipp-job-done");
  // The spool record goes only after the processor has returned, whatever its result.
  removeSpoolRecord(j);
  if (err) {
    log.error("ipp: job {} FAILED after {}: {}", j.ippJobId, took, err);
    setState(j.ippJobId, kJobAborted, "aborted-by-system", cutMessage(err.message()));
  } else {
    log.info("ipp: job {} completed in {}", j.ippJobId, took);
    setState(j.ippJobId, kJobCompleted, "job-completed-successfully", "timestamped");
  }
}

// Updates a job's state, reasons and message under mu; an id no longer in jobs is ignored. States
// at or above kJobCanceled count as finished, so they get a done time and run expiry, which may
// trim older finished jobs.
void IPPServer::setState(int64_t id, int32_t state, const std::string& reasons, const std::string& message) {
  std::lock_guard lock(mu);
  auto it = jobs.find(id);
  if (it == jobs.end()) return;
  it->second.state = state;
  it->second.reasons = reasons;
  it->second.message = message;
  if (state < kJobCanceled) return;
  it->second.done = std::chrono::steady_clock::now();
  expireJobsLocked(*it->second.done);
}

void IPPServer::expireJobsLocked(MonoTime now) {
  for (auto& [id, j] : jobs) {
    // Only pending jobs that never got a document expire, once documentWait has passed since their
    // creation.
    if (j.state != kJobPending || j.hasDocument || now - j.created < jobLimits.documentWait) continue;
    j.state = kJobAborted;
    j.reasons = "aborted-by-system";
    j.message = fmt::format("no document came within {} s",
                            std::chrono::duration_cast<std::chrono::seconds>(jobLimits.documentWait).count());
    j.done = now;
    vlog::JobLog(j.logID).info("ipp: job {} aborted: {}", id, j.message);
  }
  // The history keeps the last finished jobs; older ones leave memory (their spool records
  // went when they finished, and documents of failed jobs stay in the spool folder).
  size_t finished = 0;
  for (const auto& [jobId, j] : jobs) finished += j.state >= kJobCanceled ? 1 : 0;
  // Erases finished jobs that aren't receiving, in iteration order, until at most
  // kFinishedJobsKept finished ones remain; a finished job still receiving is skipped and can
  // leave the count above that.
  for (auto old = jobs.begin(); finished > kFinishedJobsKept && old != jobs.end();) {
    if (old->second.state >= kJobCanceled && !old->second.receiving) {
      old = jobs.erase(old);
      --finished;
    } else {
      ++old;
    }
  }
}

// Takes mu so the job's fields are read together; callers that already hold mu use jobAttrsLocked.
ipp::Attributes IPPServer::jobAttrs(const IppJob& job, const HTTPRequest& r) {
  std::lock_guard lock(mu);
  return jobAttrsLocked(job, r);
}

ipp::Attributes IPPServer::jobAttrsLocked(const IppJob& job, const HTTPRequest& r) {
  using ipp::Tag;
  using ipp::Value;
  const std::string host = hostFor(r);
  ipp::Attributes a;
  // The id is narrowed to IPP's 32-bit integer.
  a.emplace_back("job-id", Value::integer(static_cast<int32_t>(job.id)));
  a.emplace_back("job-uri", Value::string(Tag::kUri, fmt::format("ipp://{}/ipp/print/{}", host, job.id)));
  a.emplace_back("job-printer-uri", Value::string(Tag::kUri, "ipp://" + host + "/ipp/print"));
  a.emplace_back("job-name", Value::string(Tag::kNameWithoutLanguage, job.name));
  a.emplace_back("job-originating-user-name",
                 Value::string(Tag::kNameWithoutLanguage, blank(job.user) ? "anonymous" : job.user));
  a.emplace_back("job-state", Value::enumeration(job.state));
  a.emplace_back("job-state-reasons", Value::keyword(blank(job.reasons) ? "none" : job.reasons));
  if (!job.message.empty()) {
    a.emplace_back("job-state-message", Value::string(Tag::kTextWithoutLanguage, job.message));
  }
  // Both times count from startedMono through secondsSincePlusOne; time-at-completed appears only
  // once done is set.
  a.emplace_back("time-at-creation", Value::integer(secondsSincePlusOne(startedMono, job.created)));
  if (job.done) a.emplace_back("time-at-completed", Value::integer(secondsSincePlusOne(startedMono, *job.done)));
  a.emplace_back("job-impressions-completed", Value::integer(0));
  return a;
}

}  // namespace printer
