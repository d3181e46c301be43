// The loopback printer's records: the server, a received document and its processor, the
// server's own job record with its states, the status codes it answers with, and the
// small helpers that build responses and read operation attributes.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "platform/file_lock.h"
#include "printer/http.h"
#include "printer/ipp.h"

namespace printer {

using TimePoint = std::chrono::system_clock::time_point;
// Elapsed times (up time, job times) come from the monotonic clock, so a change of the
// wall clock never makes them jump or run backwards.
using MonoTime = std::chrono::steady_clock::time_point;

// One received document, handed to the processor.
struct ReceivedDocument {
  std::string id;        // the job's log id
  int64_t ippJobId = 0;  // 0 for jobs that did not come from the printer
  std::string source;    // "ipp" or "watch"
  std::string title;
  std::string user;
  std::string format;
  std::string path;
  int64_t bytes = 0;
  TimePoint received;
  // The spool record that keeps an accepted document across a crash (spool.h); removed
  // once the processor returned. Empty for documents the printer did not spool.
  std::string record;
  // What the processor kept in the spool record once the service answered (opaque to the
  // printer), read back when the document is recovered: the receipt of an earlier attempt.
  std::string receipt;
};

// Processes one document; owns the file at Path from the moment it is called. No error
// means done.
using Processor = std::function<base::Error(const ReceivedDocument&)>;

// Runs the processor on one job; a missing processor and a thrown exception (reported as
// "panic: " and its message, the text users know) both become ordinary errors, so neither
// the worker nor the watcher can be taken down.
base::Error runProcessor(const Processor& process, const ReceivedDocument& job);

// IPP job-state values that occur.
enum JobState : int32_t {
  kJobPending = 3,
  kJobProcessing = 5,
  kJobCanceled = 7,
  kJobAborted = 8,
  kJobCompleted = 9,
};

// The server's record of one job. state, reasons, message, done, format and hasDocument
// change after creation and are guarded by the server's mu.
struct IppJob {
  int64_t id = 0;
  std::string logID;
  std::string name;
  std::string user;
  std::string format;
  int32_t state = kJobPending;
  std::string reasons;
  std::string message;
  MonoTime created;
  std::optional<MonoTime> done;
  // A document has been accepted for this job; a second one is refused because it would
  // be written over the spool file of the first while that may be in processing.
  bool hasDocument = false;
  // A connection is writing its document now: the record stays in memory until it is done.
  bool receiving = false;
};

// A first-in first-out queue of received documents with a fixed capacity: a producer
// waits for room, the consumer waits for an entry.
class JobQueue {
 public:
  explicit JobQueue(size_t capacity) : capacity_(capacity) {}
  void push(ReceivedDocument job);
  // The next job; nothing once the queue is closed and empty.
  std::optional<ReceivedDocument> pop();
  void close();

 private:
  std::mutex mu_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<ReceivedDocument> items_;
  size_t capacity_;
  bool closed_ = false;
};

inline constexpr size_t kQueueCapacity = 64;
// The largest document, as job-k-octets-supported announces it.
inline constexpr int32_t kMaxDocumentKOctets = 2000000;

// What the spool may hold. A document that would pass one of these is refused while it is
// read (its partial file goes): larger than one document may be, client-error-request-
// entity-too-large; no room in the spool or on its disk, server-error-busy, which a client
// retries later. Nothing already accepted is deleted to make room.
struct SpoolLimits {
  int64_t documentBytes = kMaxDocumentKOctets * 1024;
  int64_t totalBytes = int64_t{8} << 30;     // every spooled document together
  int64_t diskReserve = int64_t{256} << 20;  // left free on the spool's disk
};
// Finished jobs the printer still answers about (Get-Jobs, Get-Job-Attributes).
inline constexpr size_t kFinishedJobsKept = 100;
// How long a job made by Create-Job waits for its document, as multiple-operation-time-out
// announces it (in seconds).
inline constexpr int32_t kDocumentWaitSeconds = 120;

// What bounds the jobs that wait for their document (Create-Job, then Send-Document): one
// whose document has not come within `documentWait` is aborted, and past `waiting` of them
// a new Create-Job gets server-error-busy, which a client retries later. So a client that
// creates jobs and never sends their documents holds a bounded share of the printer.
struct JobLimits {
  std::chrono::milliseconds documentWait = std::chrono::seconds(kDocumentWaitSeconds);
  size_t waiting = 100;
};

// Where a new job's document comes from.
enum class DocumentFrom { kThisRequest, kSendDocument };

class HTTPListener;  // the HTTP server of a running printer (http_listener.h)

struct IPPServer {
  // Configuration, filled by the creator before the printer starts.
  std::string addr;
  std::string name;
  std::string spoolDir;
  std::vector<std::string> formats;
  Processor process;
  std::function<std::string()> extraHealth;
  HTTPHandler serveQueue;
  HTTPHandler serveStatus;
  SpoolLimits limits;
  JobLimits jobLimits;

  IPPServer();
  ~IPPServer();
  IPPServer(const IPPServer&) = delete;
  IPPServer& operator=(const IPPServer&) = delete;

  // Takes the port, starts the worker and serves; returns only when the printer cannot
  // start or stops serving.
  base::Error listenAndServe();
  // The HTTP handler of the whole port.
  void serveHttp(ResponseWriter& w, HTTPRequest& r);
  // Stops a serving printer: closes the listener and open connections, and lets the
  // worker end once the queue is drained. For embedding and tests; the helper itself
  // never stops its printer.
  void close();

  // Applies the defaults, creates the spool folder, sets started and starts the worker:
  // everything listenAndServe does once it has the port.
  base::Error start();

  void serveGET(ResponseWriter& w, HTTPRequest& r);
  ipp::Message dispatch(const ipp::Message& req, HTTPRequest& r);
  std::pair<uint16_t, std::string> checkFormat(const ipp::Message& req);
  ipp::Message getJobs(const ipp::Message& req, HTTPRequest& r);

  ipp::Message newResp(const ipp::Message& req, uint16_t status, const std::string& message) const;
  std::string printerURI(const ipp::Message& req, const HTTPRequest& r) const;

  // A new job, or null when too many jobs wait for their document (DocumentFrom::kSendDocument
  // only). One that comes in this request is receiving from the start.
  IppJob* createJob(const ipp::Message& req, DocumentFrom from);
  ipp::Message receiveDocument(const ipp::Message& req, HTTPRequest& r, IppJob* job);
  // The bytes a new document may take: the least of the document cap, what the spool has
  // left and what its disk has above the reserve; `full` says why when it is not the cap.
  int64_t roomForADocument(std::string& full) const;
  void worker();
  void processOne(const ReceivedDocument& j);
  void setState(int64_t id, int32_t state, const std::string& reasons, const std::string& message);
  ipp::Attributes jobAttrs(const IppJob& job, const HTTPRequest& r);
  ipp::Attributes jobAttrsLocked(const IppJob& job, const HTTPRequest& r);

  // The printer group of a Get-Printer-Attributes answer, in wire form: all 100 attributes in
  // their order, the configured ones encoded once at start, the changing ones per request.
  base::Result<ipp::Group> printerAttrs(const ipp::Message& req, const HTTPRequest& r);
  std::string uuid() const;

  TimePoint started;     // wall clock, for the date-times
  MonoTime startedMono;  // the same moment, for the elapsed times
  std::mutex mu;
  int64_t nextID = 0;
  std::map<int64_t, IppJob> jobs;
  std::unique_ptr<JobQueue> queue;

 private:
  // Under mu: aborts the jobs whose document did not come in time, then lets the oldest
  // finished jobs past kFinishedJobsKept leave memory.
  void expireJobsLocked(MonoTime now);
  std::string hostFor(const HTTPRequest& r) const;
  // The printer's attributes, with placeholders for the ones that change between requests.
  ipp::Attributes describePrinter() const;
  base::Error cacheDescription();
  // The attributes that change between requests, in the order the description lists them.
  static constexpr std::array<std::string_view, 6> kChangingPrinterAttrs = {
      "printer-uri-supported", "uri-security-supported", "printer-state",
      "queued-job-count",      "printer-up-time",        "printer-current-time"};
  // The wire form of the description around the changing attributes; set by start().
  std::array<std::string, kChangingPrinterAttrs.size() + 1> descriptionRuns_;
  // Documents an earlier helper accepted and never finished, processed before new ones.
  std::vector<ReceivedDocument> recovered_;
  platform::FileLock spoolLock_;  // the spool is this printer's while it is held
  std::thread workerThread_;
  std::unique_ptr<HTTPListener> listener_;
  bool closed_ = false;    // close() came, perhaps before the listener was in place
  std::mutex listenerMu_;  // guards listener_, closed_ and the creation of queue
};

// The text of the first value of the first attribute of that name that has a value.
std::string attrString(const ipp::Attributes& attrs, const std::string& name);
// The request's job id from its operation attributes; 0 when there is none.
int64_t requestJobID(const ipp::Message& req);

// The default formats, or the non-empty entries of QUIRA_IPP_FORMATS when it has any.
std::vector<std::string> defaultFormats();

// Seconds from `from` to `to`, fraction cut off, plus 1.
int32_t secondsSincePlusOne(MonoTime from, MonoTime to);

// Cuts an error text to at most its first 200 bytes (never inside a character) followed by
// an ellipsis when it is longer.
std::string cutMessage(const std::string& text);

}  // namespace printer
