// The HTTP entry point of the printer's port, its plain pages, and the validation and
// routing of IPP requests.
#include <fmt/format.h>

#include <cstdint>

#include "base/quote.h"
#include "base/text.h"
#include "platform/system.h"
#include "printer/guard.h"
#include "printer/records.h"
#include "textio/timefmt.h"
#include "vlog/vlog.h"

namespace printer {

namespace {

// Reads and discards what remains of the request body, stopping at its end (zero bytes) or at a
// read error.
void drain(HTTPRequest& r) {
  if (!r.body) return;
  char buf[64 * 1024];
  for (;;) {
    auto n = r.body(buf, sizeof buf);
    if (!n || *n == 0) return;
  }
}

// The longest value of each string syntax a request may carry (RFC 8011 section 5.1): a
// name 255 octets, a text 1023, a keyword or media type 255.
size_t maxValueBytes(ipp::Tag tag) {
  switch (tag) {
    case ipp::Tag::kNameWithoutLanguage:
    case ipp::Tag::kNameWithLanguage:
    case ipp::Tag::kKeyword:
    case ipp::Tag::kMimeMediaType: return 255;
    case ipp::Tag::kTextWithoutLanguage:
    case ipp::Tag::kTextWithLanguage: return 1023;
    // Other syntaxes, integers and enums among them, get no limit here.
    default: return SIZE_MAX;
  }
}

size_t valueBytes(const ipp::Value& v) {
  // Only string and text-with-language values have a length; any other value counts as 0 and so is
  // never too long.
  if (const auto* s = std::get_if<std::string>(&v.data)) return s->size();
  if (const auto* t = std::get_if<ipp::TextWithLang>(&v.data)) return t->text.size();
  return 0;
}

// The first attribute of the request with a value longer than its syntax allows.
const ipp::Attribute* overlongAttribute(const ipp::Message& req) {
  // Only the operation and job groups are checked, in that order; when several values are too
  // long, the first attribute found is the one reported.
  for (const ipp::Attributes* group : {&req.operation, &req.job}) {
    for (const ipp::Attribute& a : *group) {
      for (const ipp::Value& v : a.values) {
        if (valueBytes(v) > maxValueBytes(v.tag)) return &a;
      }
    }
  }
  return nullptr;
}

}  // namespace

void IPPServer::serveHttp(ResponseWriter& w, HTTPRequest& r) {
  vlog::debug("http: {} {} from={} ct={} ua={} len={} te={}", r.method, r.path, r.remoteAddr,
              base::quote(r.contentType), base::quote(r.userAgent), r.contentLength,
              base::listText(r.transferEncoding));
  // The refusal check comes before the method is looked at, so it applies to GET pages too.
  if (const auto refusal = refuseRequest(r, addr)) {
    vlog::info("http: refused {} {} from={} host={} origin={}: {}", r.method, base::quote(r.path), r.remoteAddr,
               base::quote(r.host), base::quote(r.header("Origin")), refusal->text);
    httpError(w, refusal->text, refusal->status);
    return;
  }
  // HEAD also goes through serveGET, which answers it with headers only.
  if (r.method == "GET" || r.method == "HEAD") {
    serveGET(w, r);
    return;
  }
  if (r.method != "POST") {
    httpError(w, "method not allowed", 405);
    return;
  }
  // Only POST reaches here, and its whole body is decoded as one IPP message.
  auto req = ipp::decode(r.body);
  if (!req) {
    vlog::error("ipp: decode error from {}: {}", r.remoteAddr, req.error());
    httpError(w, "bad ipp", 400);
    return;
  }
  // Asked once, so the request and its response are logged at the same level.
  const bool debug = vlog::debugEnabled();
  if (debug) {
    vlog::debug("ipp: request {} id={}\n{}", ipp::opName(req->code), req->requestId, ipp::dump(*req, true));
  } else {
    vlog::info("ipp: request {} id={} user={}", ipp::opName(req->code), req->requestId,
               base::quote(attrString(req->operation, "requesting-user-name")));
  }
  // dispatch may read the document from the body; drain then consumes whatever it left unread,
  // before the answer is written.
  const ipp::Message resp = dispatch(*req, r);
  drain(r);
  w.setHeader("Content-Type", "application/ipp");
  auto body = ipp::encode(resp);
  // If encoding fails, nothing is written and the error is only logged.
  if (!body) {
    vlog::error("ipp: encode response: {}", body.error());
    return;
  }
  if (debug) {
    // Dumped from the bytes sent, since parts of some answers exist only in wire form.
    auto sent = ipp::decode(*body);
    vlog::debug("ipp: response {} id={}\n{}", ipp::statusName(resp.code), resp.requestId,
                sent ? ipp::dump(*sent, false) : sent.error().message());
  }
  if (auto e = w.write(*body)) vlog::error("ipp: encode response: {}", e);
}

void IPPServer::serveGET(ResponseWriter& w, HTTPRequest& r) {
  std::string_view path = r.path;
  // One trailing slash is ignored: "/queue/" is served like "/queue".
  if (base::hasSuffix(path, "/")) path.remove_suffix(1);
  // The queue and status pages are served only when their handlers are set; otherwise these paths
  // fall through to the plain page below.
  if ((path == "/jobs" || path == "/queue") && serveQueue) {
    serveQueue(w, r);
    return;
  }
  if ((path == "/status" || path == "/health.json" || path == "/status.json") && serveStatus) {
    serveStatus(w, r);
    return;
  }
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  // HEAD gets status 200 and the header, without the page.
  if (r.method == "HEAD") {
    w.writeHeader(200);
    return;
  }
  size_t seen = 0, active = 0;
  {
    // Counted under mu, so seen and active come from one state of the job table.
    std::lock_guard lock(mu);
    seen = jobs.size();
    for (const auto& [id, j] : jobs) {
      // A job counts as active while its state is below kJobCanceled.
      if (j.state < kJobCanceled) ++active;
    }
  }
  std::string page = "Quira TimeStamp PDF IPP helper\n";
  page += fmt::format("printer-uri: ipp://{}/ipp/print\n", addr);
  page += fmt::format("formats: {}\n", base::join(formats, ","));
  page += fmt::format("jobs-seen: {}\n", seen);
  page += fmt::format("ipp-active: {}\n", active);
  page += fmt::format("up-since: {}\n", textio::rfc3339Local(started));
  page += fmt::format("pid: {}\n", platform::processId());
  page += fmt::format("queue-url: http://{}/queue\n", addr);
  page += fmt::format("status-url: http://{}/status\n", addr);
  if (extraHealth) {
    std::string extra = extraHealth();
    if (!extra.empty()) {
      // Ends the extra text with a newline so it is appended as whole lines.
      if (extra.back() != '\n') extra += '\n';
      page += extra;
    }
  }
  (void)w.write(page);
}

std::pair<uint16_t, std::string> IPPServer::checkFormat(const ipp::Message& req) {
  const std::string format = attrString(req.operation, "document-format");
  // A missing format or application/octet-stream is accepted without consulting formats.
  if (format.empty() || format == "application/octet-stream") return {ipp::kStatusOK, ""};
  for (const std::string& f : formats) {
    // The comparison ignores letter case, and each configured entry is trimmed: " Application/PDF"
    // matches "application/pdf".
    if (base::toLower(base::trimSpace(f)) == base::toLower(format)) return {ipp::kStatusOK, ""};
  }
  vlog::error("ipp: client asked for unsupported document-format {}", base::quote(format));
  return {ipp::kStatusFormatNotSupported, "document-format not supported: " + format};
}

ipp::Message IPPServer::dispatch(const ipp::Message& req, HTTPRequest& r) {
  // The checks run in this order, each with its own answer: a non-zero request-id, charset and
  // language, a printer-uri or job-uri, then value lengths.
  if (req.requestId == 0) return newResp(req, ipp::kStatusBadRequest, "request-id must be non-zero");
  if (attrString(req.operation, "attributes-charset").empty() ||
      attrString(req.operation, "attributes-natural-language").empty()) {
    return newResp(req, ipp::kStatusBadRequest, "missing attributes-charset / attributes-natural-language");
  }
  if (attrString(req.operation, "printer-uri").empty() && attrString(req.operation, "job-uri").empty()) {
    return newResp(req, ipp::kStatusBadRequest, "missing printer-uri");
  }
  if (const ipp::Attribute* overlong = overlongAttribute(req)) {
    vlog::info("ipp: refused {}: value of {} too long", ipp::opName(req.code), base::quote(overlong->name));
    ipp::Message resp = newResp(req, ipp::kStatusRequestValueTooLong, "value of " + overlong->name + " too long");
    // The answer carries the operation group and an unsupported group holding a copy of the
    // offending attribute, so the client sees which value was refused.
    resp.groups = {{ipp::Tag::kOperation, std::move(resp.operation), {}}, {ipp::Tag::kUnsupported, {*overlong}, {}}};
    return resp;
  }
  switch (req.code) {
    case ipp::kPrintJob: {
      // Print-Job checks the format before creating the job, so an unsupported format leaves no
      // job behind.
      if (auto [status, msg] = checkFormat(req); status != ipp::kStatusOK) return newResp(req, status, msg);
      IppJob* job = createJob(req, DocumentFrom::kThisRequest);
      return receiveDocument(req, r, job);
    }
    case ipp::kValidateJob: {
      // Validate-Job only checks the format; no job is created.
      auto [status, msg] = checkFormat(req);
      return newResp(req, status, msg);
    }
    case ipp::kCreateJob: {
      IppJob* job = createJob(req, DocumentFrom::kSendDocument);
      // A null job from createJob is answered as busy.
      if (!job) return newResp(req, ipp::kStatusBusy, "too many jobs wait for their document; try again later");
      ipp::Message resp = newResp(req, ipp::kStatusOK, "");
      resp.job = jobAttrs(*job, r);
      return resp;
    }
    case ipp::kSendDocument: {
      IppJob* job = nullptr;
      {
        std::lock_guard lock(mu);
        // An unknown job id is answered as not found while the lock is still held.
        auto it = jobs.find(requestJobID(req));
        if (it == jobs.end()) return newResp(req, ipp::kStatusNotFound, "no such job");
        job = &it->second;
        if (job->hasDocument) return newResp(req, ipp::kStatusNotPossible, "job already has its document");
        // A canceled or aborted job takes no document: it would be stamped after all.
        if (job->state != kJobPending) return newResp(req, ipp::kStatusNotPossible, "the job is no longer pending");
        job->hasDocument = job->receiving = true;  // under this lock: the job stays until its document is in
        if (std::string f = attrString(req.operation, "document-format"); !f.empty()) job->format = f;
      }
      // receiveDocument runs after the lock is released, so a long upload does not hold mu.
      return receiveDocument(req, r, job);
    }
    case ipp::kCancelJob:
      // Cancel answers OK without checking whether the job exists.
      setState(requestJobID(req), kJobCanceled, "job-canceled-by-user", "canceled");
      return newResp(req, ipp::kStatusOK, "");
    case ipp::kGetJobAttributes: {
      // mu stays locked while the attributes are built, hence jobAttrsLocked.
      std::lock_guard lock(mu);
      auto it = jobs.find(requestJobID(req));
      if (it == jobs.end()) return newResp(req, ipp::kStatusNotFound, "no such job");
      ipp::Message resp = newResp(req, ipp::kStatusOK, "");
      resp.job = jobAttrsLocked(it->second, r);
      return resp;
    }
    case ipp::kGetJobs: return getJobs(req, r);
    case ipp::kGetPrinterAttributes: {
      auto printer = printerAttrs(req, r);
      // A failure to build the printer attributes becomes an internal error carrying its message.
      if (!printer) return newResp(req, ipp::kStatusInternalError, printer.error().message());
      ipp::Message resp = newResp(req, ipp::kStatusOK, "");
      resp.groups = {{ipp::Tag::kOperation, std::move(resp.operation), {}}, std::move(*printer)};
      return resp;
    }
    // These three operations are answered OK and have no other effect here.
    case ipp::kCancelMyJobs:
    case ipp::kCloseJob:
    case ipp::kIdentifyPrinter: return newResp(req, ipp::kStatusOK, "");
    default:
      vlog::info("ipp: unsupported operation {} (0x{:04x})", ipp::opName(req.code), req.code);
      return newResp(req, ipp::kStatusOperationNotSupported, "operation not supported");
  }
}

ipp::Message IPPServer::getJobs(const ipp::Message& req, HTTPRequest& r) {
  // which-jobs "completed" selects jobs in kJobCanceled and later states; any other value, or
  // none, selects the jobs still active.
  const bool completed = attrString(req.operation, "which-jobs") == "completed";
  ipp::Message resp = newResp(req, ipp::kStatusOK, "");
  std::lock_guard lock(mu);
  // The operation group comes first, then one job group for each matching job in the map's order.
  resp.groups.push_back({ipp::Tag::kOperation, resp.operation});
  for (const auto& [id, j] : jobs) {
    if ((j.state >= kJobCanceled) != completed) continue;
    resp.groups.push_back({ipp::Tag::kJob, jobAttrsLocked(j, r)});
  }
  return resp;
}

}  // namespace printer
