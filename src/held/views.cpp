/*
 * Provides the held-job views. It builds snapshots, probes a helper on a loopback address, renders
 * the queue as JSON or HTML, answers the helper's queue and status requests and opens the queue
 * for the tray. Every request or call lists the folder and checks the key again; nothing is cached
 * between calls. The HTTP handlers use helperSnapshot, which takes the helper as up, while the
 * tray path uses traySnapshot, which probes it.
 */
#include "held/views.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "auth/credentials.h"
#include "base/json_out.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/version.h"
#include "held/helper_addr.h"
#include "held/page_template.h"
#include "net/http.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "statustext/statustext.h"

namespace held {

namespace {

// The probe gives up after 400 ms and accepts at most 512 bytes of body.
constexpr auto kProbeTimeout = std::chrono::milliseconds(400);
constexpr size_t kProbeBytes = 512;

bool keyLoads() { return auth::loadRArezuToken().ok(); }

// The caller's address comes first, then helperAddr(), then configuredHelperAddr(); the first one
// that is not empty is used.
std::string resolveAddr(const std::string& given) {
  if (!given.empty()) return given;
  if (std::string a = helperAddr(); !a.empty()) return a;
  return configuredHelperAddr();
}

// The snapshot the helper's own pages show: it is up by definition, so nothing is probed.
TraySnap helperSnapshot(long long held, const std::string& host) {
  TraySnap s;
  s.held = held;
  s.keyOk = keyLoads();
  s.helperUp = true;
  // The Host header is used only when helperAddr() is empty; when both are empty, queueUrl stays
  // empty.
  s.addr = helperAddr().empty() ? host : helperAddr();
  if (!s.addr.empty()) s.queueUrl = "http://" + s.addr + "/queue";
  s.health = "http://" + s.addr + "/";
  s.folder = heldJobsDir();
  s.version = base::kVersion;
  s.note = kEvidenceNote;
  s.headline = (held == 0 && s.keyOk) ? "Printer ready" : "Sign in to finish timestamp";
  s.detail = statustext::trayDetail(held, s.keyOk, true);
  return s;
}

// Any method other than GET or HEAD gets this plain-text 405.
HTTPReply methodNotAllowed() { return {405, {{"Content-Type", "text/plain; charset=utf-8"}}, "method not allowed"}; }

bool readOnlyMethod(const std::string& m) { return m == "GET" || m == "HEAD"; }

// Copies the template, replacing "{{1}}" to "{{8}}" with values[0] to values[7]. Any other braces,
// such as "{{9}}" or an unclosed "{{", are copied as they are.
std::string fill(const std::string& tmpl, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(tmpl.size() + 1024);
  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl.compare(i, 2, "{{") == 0) {
      const size_t end = tmpl.find("}}", i + 2);
      if (end != std::string::npos) {
        const std::string slot = tmpl.substr(i + 2, end - i - 2);
        if (slot.size() == 1 && slot[0] >= '1' && slot[0] <= '8') {
          out += values[slot[0] - '1'];
          i = end + 2;
          continue;
        }
      }
    }
    out += tmpl[i++];
  }
  return out;
}

}  // namespace

TraySnap traySnapshot(const std::string& given) {
  const std::string addr = resolveAddr(given);
  TraySnap s;
  s.held = static_cast<long long>(listHeld().size());
  s.keyOk = keyLoads();
  s.helperUp = probeHelper(addr);
  s.addr = addr;
  s.folder = heldJobsDir();
  s.version = base::kVersion;
  s.note = kEvidenceNote;
  if (s.helperUp) {
    s.queueUrl = "http://" + addr + "/queue";
    s.health = "http://" + addr + "/";
  }
  // Held jobs or a failing key outrank the helper's state: with 0 held, a key that loads and no
  // helper, the headline is "Helper not running".
  if (s.held > 0 || !s.keyOk) {
    s.headline = "Sign in to finish timestamp";
  } else if (s.helperUp) {
    s.headline = "Printer ready";
  } else {
    s.headline = "Helper not running";
  }
  s.detail = statustext::trayDetail(s.held, s.keyOk, s.helperUp);
  return s;
}

std::string encodeTraySnapJSON(const TraySnap& s) {
  nlohmann::ordered_json j;
  j["headline"] = s.headline;
  j["detail"] = s.detail;
  j["held"] = s.held;
  j["keyOk"] = s.keyOk;
  j["helperUp"] = s.helperUp;
  if (!s.addr.empty()) j["addr"] = s.addr;
  if (!s.queueUrl.empty()) j["queueUrl"] = s.queueUrl;
  if (!s.health.empty()) j["healthUrl"] = s.health;
  j["version"] = s.version;
  j["folder"] = s.folder;
  j["note"] = s.note;
  return base::jsonText(j, "  ");
}

base::Result<std::string> encodeHeldJSON(const std::vector<HeldJob>& jobs, const TraySnap& s) {
  try {
    nlohmann::ordered_json j;
    j["headline"] = s.headline;
    j["detail"] = s.detail;
    // The state reads ready only when there are no jobs and the key loads.
    j["state"] = (jobs.empty() && s.keyOk) ? "Printer ready" : kPendingReceipt;
    j["folder"] = heldJobsDir();
    j["count"] = jobs.size();
    j["keyOk"] = s.keyOk;
    j["helperUp"] = s.helperUp;
    if (!s.queueUrl.empty()) j["queueUrl"] = s.queueUrl;
    j["note"] = kEvidenceNote;
    auto rows = nlohmann::ordered_json::array();
    for (const auto& m : jobs) {
      nlohmann::ordered_json r;
      r["holdId"] = m.id;
      r["title"] = m.title.empty() ? "(untitled)" : m.title;
      if (!m.source.empty()) r["source"] = m.source;
      r["state"] = kPendingReceipt;
      if (!m.reason.empty()) r["reason"] = m.reason;
      r["created"] = m.created;
      rows.push_back(std::move(r));
    }
    j["jobs"] = std::move(rows);
    return base::jsonText(j, "  ");
  } catch (const std::exception& e) {
    return base::errorf("encode queue: {}", e.what());
  }
}

std::string htmlEsc(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string renderHeldHTML(const std::vector<HeldJob>& jobs, const TraySnap& s) {
  std::string rows;
  for (const auto& m : jobs) {
    rows += fmt::format(
        "<tr><td class=\"mono\">{}</td><td>{}</td><td><span class=\"badge\">{}</span></td><td "
        "class=\"muted\">{}</td></tr>",
        htmlEsc(m.id), htmlEsc(m.title.empty() ? "(untitled)" : m.title), htmlEsc(kPendingReceipt), htmlEsc(m.created));
  }
  // With no jobs, one row spanning all four columns takes the place of the table body.
  if (jobs.empty()) {
    rows =
        "<tr><td colspan=\"4\" class=\"empty\">No held jobs \u2014 print with Destination \u2192 Quira "
        "Timestamping</td></tr>";
  }
  std::string meta = fmt::format("Folder: {} \u00b7 {} held", htmlEsc(heldJobsDir()), jobs.size());
  if (!s.queueUrl.empty()) {
    meta += fmt::format(" \u00b7 live: <a class=\"mono\" href=\"{0}\">{0}</a>", htmlEsc(s.queueUrl));
  } else {
    meta += " \u00b7 refresh: <span class=\"mono\">dezoz-idava pending --html</span>";
  }
  meta += " \u00b7 <span class=\"mono\">dezoz-idava tray-status</span>";
  // Slot 2 gets the " warn" class suffix when something is held or the key fails. Slots 5 and 8
  // are markup already and go in unescaped.
  return fill(kQueuePageTemplate, {
                                      htmlEsc(kEvidenceNote),
                                      (s.held > 0 || !s.keyOk) ? " warn" : "",
                                      htmlEsc(s.headline),
                                      htmlEsc(s.detail),
                                      rows,
                                      htmlEsc(kEvidenceNote),
                                      htmlEsc("Final receipt ready"),
                                      meta,
                                  });
}

bool isLoopbackAddr(const std::string& addr) {
  // User info, a path, a query or a fragment would make "http://" + addr name another place.
  if (addr.find_first_of("@/?#") != std::string::npos) return false;
  std::string host = addr;
  // The last colon separates the port: "[::1]:8631" becomes "[::1]" and then "::1", and
  // "localhost:631" becomes "localhost".
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.erase(0, 1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.pop_back();
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool probeHelper(const std::string& addr) {
  // An empty or non-loopback address counts as not running and is never contacted.
  if (addr.empty() || !isLoopbackAddr(addr)) return false;
  net::Request req;
  req.url = "http://" + addr + "/";
  req.timeout = kProbeTimeout;
  req.maxBody = kProbeBytes;
  req.redirects = net::Redirects::kNever;  // a redirect must not lead the probe off the loopback address
  auto resp = net::exchange(req);
  // A reply counts only if it is a 200 whose body contains the helper's fixed marker text, so
  // another server on the port is not taken for the helper.
  return resp && resp->status == 200 && resp->body.find("Quira TimeStamp") != std::string::npos;
}

// Returns "key: value" lines, each ending in a newline, worked out fresh from the folder and the
// key.
std::string helperExtraHealth() {
  const long long held = static_cast<long long>(listHeld().size());
  const bool key = keyLoads();
  std::string out;
  out += fmt::format("headline: {}\n", (held > 0 || !key) ? "Sign in to finish timestamp" : "Printer ready");
  out += fmt::format("detail: {}\n", statustext::trayDetail(held, key, true));
  out += fmt::format("held-count: {}\n", held);
  out += fmt::format("held-state: {}\n", kPendingReceipt);
  out += fmt::format("signing-key: {}\n", key ? "present" : "missing");
  out += fmt::format("note: {}\n", kEvidenceNote);
  out += fmt::format("version: {}\n", base::kVersion);
  return out;
}

// HEAD gets the same status and headers with an empty body. no-store keeps browsers from showing
// an old list.
HTTPReply handleQueueHTTP(const HTTPRequest& req) {
  if (!readOnlyMethod(req.method)) return methodNotAllowed();
  const auto jobs = listHeld();
  const TraySnap s = helperSnapshot(static_cast<long long>(jobs.size()), req.host);
  HTTPReply r{200, {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}, ""};
  if (req.method == "GET") r.body = renderHeldHTML(jobs, s);
  return r;
}

HTTPReply handleStatusHTTP(const HTTPRequest& req) {
  if (!readOnlyMethod(req.method)) return methodNotAllowed();
  const auto jobs = listHeld();
  const TraySnap s = helperSnapshot(static_cast<long long>(jobs.size()), req.host);
  auto body = encodeHeldJSON(jobs, s);
  // A failed encoding becomes a 500 whose plain-text body is the error message.
  if (!body) return {500, {{"Content-Type", "text/plain; charset=utf-8"}}, body.error().message()};
  HTTPReply r{200, {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}}, ""};
  if (req.method == "GET") r.body = *body + "\n";
  return r;
}

base::Error openTrayQueue(const TraySnap& s) {
  // A live helper is opened by its URL; otherwise the page is rendered from the folder now and
  // written to a new temporary file.
  if (s.helperUp && !s.queueUrl.empty()) return platform::openDetached(s.queueUrl);
  const std::string page = renderHeldHTML(listHeld(), s);
  // The file name uses 12 hex digits from six random bytes. A name that already exists is retried,
  // up to 11 tries in all; any other open error stops at once.
  for (int attempt = 0;; ++attempt) {
    unsigned char b[6];
    if (base::Error e = platform::randomBytes(b, sizeof b)) return e;
    std::string name = "quira-queue-";
    for (unsigned char c : b) name += fmt::format("{:02x}", c);
    const std::string path = base::joinPath({platform::tempDir(), name + ".html"});
    // Exclusive creation with owner-only mode means an existing file is never opened or
    // overwritten.
    auto f = platform::File::open(path, platform::File::Mode::kCreateExclusive, 0600);
    if (!f) {
      if (platform::isExistError(f.error()) && attempt < 10) continue;
      return f.error();
    }
    if (base::Error e = f->write(page)) {
      (void)f->close();
      return e;
    }
    if (base::Error e = f->close()) return e;
    // The page is opened only after a successful close, so the browser reads it whole.
    return platform::openDetached(path);
  }
}

std::string notifyQueueHint(const std::string& body) {
  const std::string addr = helperAddr();
  if (addr.empty()) return body;
  const std::string url = "http://" + addr + "/queue";
  if (body.find(url) != std::string::npos) return body;
  return body + " \u00b7 " + url;
}

}  // namespace held
