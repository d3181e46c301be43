#include "held/views.h"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "auth/credentials.h"
#include "base/json_out.h"
#include "base/paths.h"
#include "base/text.h"
#include "desktop/open_browser.h"
#include "net/http.h"
#include "held/helper_addr.h"
#include "held/page_template.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "base/version.h"
#include "platform/system.h"
#include "statustext/statustext.h"


namespace held {

namespace {

constexpr auto kProbeTimeout = std::chrono::milliseconds(400);
constexpr size_t kProbeBytes = 512;

bool keyLoads() { return auth::LoadRArezuToken().ok(); }

std::string resolveAddr(const std::string& given) {
  if (!given.empty()) return given;
  if (std::string a = helperAddr(); !a.empty()) return a;
  return configuredHelperAddr();
}

// The snapshot the helper's own pages show: it is up by definition, so nothing is probed.
traySnap helperSnapshot(long long held, const std::string& host) {
  traySnap s;
  s.Held = held;
  s.KeyOK = keyLoads();
  s.HelperUp = true;
  s.Addr = helperAddr().empty() ? host : helperAddr();
  if (!s.Addr.empty()) s.QueueURL = "http://" + s.Addr + "/queue";
  s.Health = "http://" + s.Addr + "/";
  s.Folder = heldJobsDir();
  s.Version = base::kVersion;
  s.Note = kEvidenceNote;
  s.Headline = (held == 0 && s.KeyOK) ? "Printer ready" : "Sign in to finish timestamp";
  s.Detail = statustext::TrayDetail(held, s.KeyOK, true);
  return s;
}

HTTPReply methodNotAllowed() {
  return {405, {{"Content-Type", "text/plain; charset=utf-8"}}, "method not allowed"};
}

bool readOnlyMethod(const std::string& m) { return m == "GET" || m == "HEAD"; }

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

traySnap traySnapshot(const std::string& given) {
  const std::string addr = resolveAddr(given);
  traySnap s;
  s.Held = static_cast<long long>(listHeld().size());
  s.KeyOK = keyLoads();
  s.HelperUp = probeHelper(addr);
  s.Addr = addr;
  s.Folder = heldJobsDir();
  s.Version = base::kVersion;
  s.Note = kEvidenceNote;
  if (s.HelperUp) {
    s.QueueURL = "http://" + addr + "/queue";
    s.Health = "http://" + addr + "/";
  }
  if (s.Held > 0 || !s.KeyOK) {
    s.Headline = "Sign in to finish timestamp";
  } else if (s.HelperUp) {
    s.Headline = "Printer ready";
  } else {
    s.Headline = "Helper not running";
  }
  s.Detail = statustext::TrayDetail(s.Held, s.KeyOK, s.HelperUp);
  return s;
}

std::string encodeTraySnapJSON(const traySnap& s) {
  nlohmann::ordered_json j;
  j["headline"] = s.Headline;
  j["detail"] = s.Detail;
  j["held"] = s.Held;
  j["keyOk"] = s.KeyOK;
  j["helperUp"] = s.HelperUp;
  if (!s.Addr.empty()) j["addr"] = s.Addr;
  if (!s.QueueURL.empty()) j["queueUrl"] = s.QueueURL;
  if (!s.Health.empty()) j["healthUrl"] = s.Health;
  j["version"] = s.Version;
  j["folder"] = s.Folder;
  j["note"] = s.Note;
  return base::jsonText(j, "  ");
}

base::Result<std::string> encodeHeldJSON(const std::vector<HeldJob>& jobs, const traySnap& s) {
  try {
    nlohmann::ordered_json j;
    j["headline"] = s.Headline;
    j["detail"] = s.Detail;
    j["state"] = (jobs.empty() && s.KeyOK) ? "Printer ready" : kPendingReceipt;
    j["folder"] = heldJobsDir();
    j["count"] = jobs.size();
    j["keyOk"] = s.KeyOK;
    j["helperUp"] = s.HelperUp;
    if (!s.QueueURL.empty()) j["queueUrl"] = s.QueueURL;
    j["note"] = kEvidenceNote;
    auto rows = nlohmann::ordered_json::array();
    for (const auto& m : jobs) {
      nlohmann::ordered_json r;
      r["holdId"] = m.ID;
      r["title"] = m.Title.empty() ? "(untitled)" : m.Title;
      if (!m.Source.empty()) r["source"] = m.Source;
      r["state"] = kPendingReceipt;
      if (!m.Reason.empty()) r["reason"] = m.Reason;
      r["created"] = m.Created;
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

std::string renderHeldHTML(const std::vector<HeldJob>& jobs, const traySnap& s) {
  std::string rows;
  for (const auto& m : jobs) {
    rows += fmt::format(
        "<tr><td class=\"mono\">{}</td><td>{}</td><td><span class=\"badge\">{}</span></td><td class=\"muted\">{}</td></tr>",
        htmlEsc(m.ID), htmlEsc(m.Title.empty() ? "(untitled)" : m.Title), htmlEsc(kPendingReceipt),
        htmlEsc(m.Created));
  }
  if (jobs.empty()) {
    rows = "<tr><td colspan=\"4\" class=\"empty\">No held jobs \u2014 print with Destination \u2192 Quira "
           "Timestamping</td></tr>";
  }
  std::string meta = fmt::format("Folder: {} \u00b7 {} held", htmlEsc(heldJobsDir()), jobs.size());
  if (!s.QueueURL.empty()) {
    meta += fmt::format(" \u00b7 live: <a class=\"mono\" href=\"{0}\">{0}</a>", htmlEsc(s.QueueURL));
  } else {
    meta += " \u00b7 refresh: <span class=\"mono\">dezoz-idava pending --html</span>";
  }
  meta += " \u00b7 <span class=\"mono\">dezoz-idava tray-status</span>";
  return fill(kQueuePageTemplate, {
                                      htmlEsc(kEvidenceNote),
                                      (s.Held > 0 || !s.KeyOK) ? " warn" : "",
                                      htmlEsc(s.Headline),
                                      htmlEsc(s.Detail),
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
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.erase(0, 1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.pop_back();
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool probeHelper(const std::string& addr) {
  if (addr.empty() || !isLoopbackAddr(addr)) return false;
  net::Request req;
  req.url = "http://" + addr + "/";
  req.timeout = kProbeTimeout;
  req.maxBody = kProbeBytes;
  req.redirects = net::Redirects::Never;  // a redirect must not lead the probe off the loopback address
  auto resp = net::Do(req);
  return resp && resp->status == 200 && resp->body.find("Quira TimeStamp") != std::string::npos;
}

std::string helperExtraHealth() {
  const long long held = static_cast<long long>(listHeld().size());
  const bool key = keyLoads();
  std::string out;
  out += fmt::format("headline: {}\n", (held > 0 || !key) ? "Sign in to finish timestamp" : "Printer ready");
  out += fmt::format("detail: {}\n", statustext::TrayDetail(held, key, true));
  out += fmt::format("held-count: {}\n", held);
  out += fmt::format("held-state: {}\n", kPendingReceipt);
  out += fmt::format("signing-key: {}\n", key ? "present" : "missing");
  out += fmt::format("note: {}\n", kEvidenceNote);
  out += fmt::format("version: {}\n", base::kVersion);
  return out;
}

HTTPReply handleQueueHTTP(const HTTPRequest& req) {
  if (!readOnlyMethod(req.method)) return methodNotAllowed();
  const auto jobs = listHeld();
  const traySnap s = helperSnapshot(static_cast<long long>(jobs.size()), req.host);
  HTTPReply r{200, {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}, ""};
  if (req.method == "GET") r.body = renderHeldHTML(jobs, s);
  return r;
}

HTTPReply handleStatusHTTP(const HTTPRequest& req) {
  if (!readOnlyMethod(req.method)) return methodNotAllowed();
  const auto jobs = listHeld();
  const traySnap s = helperSnapshot(static_cast<long long>(jobs.size()), req.host);
  auto body = encodeHeldJSON(jobs, s);
  if (!body) return {500, {{"Content-Type", "text/plain; charset=utf-8"}}, body.error().message()};
  HTTPReply r{200, {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}}, ""};
  if (req.method == "GET") r.body = *body + "\n";
  return r;
}

base::Error openTrayQueue(const traySnap& s) {
  if (s.HelperUp && !s.QueueURL.empty()) return desktop::openBrowser(s.QueueURL);
  const std::string page = renderHeldHTML(listHeld(), s);
  for (int attempt = 0;; ++attempt) {
    unsigned char b[6];
    if (base::Error e = platform::randomBytes(b, sizeof b)) return e;
    std::string name = "quira-queue-";
    for (unsigned char c : b) name += fmt::format("{:02x}", c);
    const std::string path = base::joinPath({platform::tempDir(), name + ".html"});
    auto f = platform::File::open(path, platform::File::Mode::CreateExclusive, 0600);
    if (!f) {
      if (platform::isExistError(f.error()) && attempt < 10) continue;
      return f.error();
    }
    if (base::Error e = f->write(page)) {
      (void)f->close();
      return e;
    }
    if (base::Error e = f->close()) return e;
    return desktop::openBrowser(path);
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
