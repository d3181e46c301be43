/*
 * Small shared pieces of the loopback printer: case-insensitive header lookup, plain-text HTTP
 * errors, the bounded queue that carries documents from request handlers to the worker, the common
 * head of every IPP response, and readers for operation attributes. JobQueue's three methods share
 * one mutex, and close wakes every waiter so blocked producers and the consumer can leave.
 */
#include "printer/records.h"

#include <fmt/format.h>

#include "base/text.h"
#include "platform/env.h"

namespace printer {

// Both names are lowercased before comparing and the first match wins, so an absent header and an
// empty one both give "".
std::string HTTPRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (base::asciiLower(k) == base::asciiLower(name)) return v;
  }
  return "";
}

void httpError(ResponseWriter& w, std::string_view text, int status) {
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.writeHeader(status);
  (void)w.write(std::string(text) + "\n");
}

void JobQueue::push(ReceivedDocument job) {
  std::unique_lock lock(mu_);
  // Blocks while the queue holds capacity_ entries; close also ends the wait, and then push
  // returns without queuing the job.
  notFull_.wait(lock, [&] { return items_.size() < capacity_ || closed_; });
  if (closed_) return;
  items_.push_back(std::move(job));
  notEmpty_.notify_one();
}

std::optional<ReceivedDocument> JobQueue::pop() {
  std::unique_lock lock(mu_);
  notEmpty_.wait(lock, [&] { return !items_.empty() || closed_; });
  // Closing discards nothing: pop keeps handing out entries and gives nullopt only when the queue
  // is both closed and empty.
  if (items_.empty()) return std::nullopt;
  ReceivedDocument j = std::move(items_.front());
  items_.pop_front();
  notFull_.notify_one();
  return j;
}

void JobQueue::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  notEmpty_.notify_all();
  notFull_.notify_all();
}

ipp::Message IPPServer::newResp(const ipp::Message& req, uint16_t status, const std::string& message) const {
  ipp::Message m;
  // Version and request-id are echoed so the client can match the answer; charset and
  // natural-language lead the operation group, where IPP expects them.
  m.versionMajor = req.versionMajor;
  m.versionMinor = req.versionMinor;
  m.code = status;
  m.requestId = req.requestId;
  m.operation.emplace_back("attributes-charset", ipp::Value::string(ipp::Tag::kCharset, "utf-8"));
  m.operation.emplace_back("attributes-natural-language", ipp::Value::string(ipp::Tag::kNaturalLanguage, "en"));
  if (!message.empty()) {
    m.operation.emplace_back("status-message", ipp::Value::string(ipp::Tag::kTextWithoutLanguage, message));
  }
  return m;
}

std::string IPPServer::hostFor(const HTTPRequest& r) const { return r.host.empty() ? addr : r.host; }

std::string IPPServer::printerURI(const ipp::Message& req, const HTTPRequest& r) const {
  // A printer-uri the client sent wins; otherwise one is built from the request's Host, or from
  // addr when it has none.
  if (std::string u = attrString(req.operation, "printer-uri"); !u.empty()) return u;
  return "ipp://" + hostFor(r) + "/ipp/print";
}

std::string attrString(const ipp::Attributes& attrs, const std::string& name) {
  for (const ipp::Attribute& a : attrs) {
    if (a.name != name || a.values.empty()) continue;
    const ipp::Value& v = a.values.front();
    if (std::holds_alternative<std::string>(v.data) || std::holds_alternative<int32_t>(v.data) ||
        std::holds_alternative<ipp::TextWithLang>(v.data)) {
      return v.text();
    }
    // Only the first attribute of that name with values counts: a value of another kind gives ""
    // rather than a later attribute.
    return "";
  }
  return "";
}

int64_t requestJobID(const ipp::Message& req) {
  for (const ipp::Attribute& a : req.operation) {
    if (a.name != "job-id" || a.values.empty()) continue;
    const ipp::Value& v = a.values.front();
    if (v.tag == ipp::Tag::kInteger) return std::get<int32_t>(v.data);
  }
  return 0;
}

std::vector<std::string> defaultFormats() {
  std::vector<std::string> f = {"application/pdf", "image/pwg-raster"};
  std::vector<std::string> fromEnv;
  for (const std::string& piece : base::split(platform::getEnv("QUIRA_IPP_FORMATS"), ",")) {
    if (std::string format = base::trimSpace(piece); !format.empty()) fromEnv.push_back(std::move(format));
  }
  // The variable replaces the defaults rather than adding to them: " pdf, ,x " gives {"pdf", "x"},
  // while one of only commas and spaces keeps the defaults.
  return fromEnv.empty() ? f : fromEnv;
}

int32_t secondsSincePlusOne(MonoTime from, MonoTime to) {
  // duration_cast truncates: 2.7 s gives 2, returned as 3.
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count() + 1);
}

std::string cutMessage(const std::string& text) {
  if (text.size() <= 200) return text;
  // A 250-byte text keeps at most its first 200 bytes and gains the ellipsis; one of exactly 200
  // bytes is returned whole.
  return std::string(base::cutUTF8(text, 200)) + "\u2026";
}

base::Error runProcessor(const Processor& process, const ReceivedDocument& job) {
  // Checked first so an unset processor gets its own message instead of a panic from calling an
  // empty function.
  if (!process) return base::Error("no processor configured");
  try {
    return process(job);
  } catch (const std::exception& e) {
    return base::errorf("panic: {}", e.what());
  } catch (...) {
    return base::Error("panic: unknown failure");
  }
}

}  // namespace printer
