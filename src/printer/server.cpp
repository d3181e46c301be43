// The printer's lifecycle: start (the spool folder, the description, the job queue and its
// worker), listening and serving, and the stop that tests and embedders use.
#include <fmt/format.h>

#include <memory>
#include <thread>

#include "base/quote.h"
#include "platform/fs.h"
#include "printer/address.h"
#include "printer/http_listener.h"
#include "printer/records.h"
#include "printer/spool.h"
#include "vlog/vlog.h"

namespace printer {

IPPServer::IPPServer() = default;

IPPServer::~IPPServer() {
  close();
  if (workerThread_.joinable()) workerThread_.join();
}

base::Error IPPServer::start() {
  if (addr.empty()) addr = kDefaultAddr;
  if (name.empty()) name = "Quira TimeStamp PDF";
  if (formats.empty()) formats = defaultFormats();
  if (auto e = platform::mkdirAll(spoolDir, 0700)) return base::wrapf(e, "spool dir: {}", e.message());
  auto lock = lockSpool(spoolDir);
  if (!lock) return base::wrapf(lock.error(), "spool dir: {}", lock.error().message());
  if (!lock->held()) return base::errorf("the spool {} is in use by another helper", base::quote(spoolDir));
  spoolLock_ = std::move(*lock);
  started = std::chrono::system_clock::now();
  startedMono = std::chrono::steady_clock::now();
  if (auto e = cacheDescription()) return e;
  {
    std::lock_guard lock(mu);
    jobs.clear();
    nextID = 0;
    recovered_ = recoverSpool(spoolDir);
    for (ReceivedDocument& doc : recovered_) {
      IppJob& j = jobs[++nextID];
      j.id = nextID;
      j.logID = doc.id;
      j.name = doc.title;
      j.user = doc.user;
      j.format = doc.format;
      j.reasons = "none";
      j.created = startedMono;
      j.hasDocument = true;
      doc.ippJobId = j.id;
      vlog::JobLog(doc.id).info("ipp: recovered spooled job {} ({} bytes) as job {}", base::quote(doc.path), doc.bytes,
                                j.id);
    }
  }
  {
    std::lock_guard lock(listenerMu_);
    queue = std::make_unique<JobQueue>(kQueueCapacity);
    if (closed_) queue->close();
  }
  workerThread_ = std::thread([this] { worker(); });
  return {};
}

base::Error IPPServer::listenAndServe() {
  if (addr.empty()) addr = kDefaultAddr;
  // The port first: a second helper, which cannot have it, must stop before it touches the
  // spool the first one is working through.
  auto listener = std::make_unique<HTTPListener>();
  if (auto e = listener->open(addr)) {
    return base::wrapf(e, "listen {}: {} (is another helper / user session already running?)", addr, e.message());
  }
  if (auto e = start()) return e;
  vlog::info("ipp: listening on http://{}/ipp/print formats={} spool={}", addr, base::listText(formats), spoolDir);
  HTTPListener* l = nullptr;
  {
    std::lock_guard lock(listenerMu_);
    if (closed_) return base::Error("http: Server closed");  // stopped while it started
    listener_ = std::move(listener);
    l = listener_.get();
  }
  return l->serve([this](ResponseWriter& w, HTTPRequest& r) { serveHttp(w, r); });
}

void IPPServer::close() {
  std::lock_guard lock(listenerMu_);
  closed_ = true;
  if (listener_) listener_->close();
  if (queue) queue->close();
}

}  // namespace printer
