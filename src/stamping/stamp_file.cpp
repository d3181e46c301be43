/*
 * Does one stamp through the job runner with a client whose requests are logged. clientForChannel
 * picks the credential. On the key channel it falls back to the account channel when no key client
 * can be made, and the result reports the channel actually used. stampFile puts the logging sender
 * on that client and passes it, together with a file name derived from the print title by
 * safeStem, into job::run. The run's errors are returned unchanged.
 */
#include "stamping/stamp_file.h"

#include <chrono>

#include "auth/credentials.h"
#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "quiraapi/client_for.h"
#include "textio/timefmt.h"

namespace stamping {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The kept stem is cut at 80 characters. Only an extension of at most 5 bytes, including the dot,
// is removed; a longer suffix after a dot stays in the stem.
constexpr size_t kMaxStemChars = 80;
constexpr size_t kMaxDroppedExtension = 5;  // bytes, dot included

bool keptInStem(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

base::Result<std::pair<quiraapi::Client, auth::Channel>> clientForChannel(const auth::Channel& channel,
                                                                          const vlog::JobLog& job) {
  // On the key channel a failed key client is not final: the account channel is tried next. Only
  // when both fail does the error wrap kErrNoSigningKey, with the key channel's own error added.
  if (channel == auth::kZapier) {
    auto keyed = quiraapi::clientFor(channel);
    if (keyed) return std::pair{std::move(*keyed), channel};
    if (auto account = quiraapi::clientFor(auth::kQuira)) {
      job.info("auth: no rArezu- token, using quira channel (auth.properties)");
      return std::pair{std::move(*account), auth::Channel(auth::kQuira)};
    }
    // The result carries the signing-key error so callers can match it with base::is and hold the
    // job instead of failing it.
    return base::wrapf(auth::kErrNoSigningKey, "{} ({})", auth::kErrNoSigningKey, keyed.error());
  }
  auto account = quiraapi::clientFor(channel);
  // Without an account token the job waits for a credential like one without a signing key.
  if (!account) return base::wrapf(auth::kErrNoSigningKey, "quira channel: {}", account.error());
  return std::pair{std::move(*account), channel};
}

net::Sender loggingDo(const vlog::JobLog& job) {
  // The job log is captured by value, so the sender stays usable after the caller's JobLog is
  // gone. The response or error is returned untouched after it is logged, and the URL is passed
  // through redactURL first.
  return [job](const net::Request& req) -> base::Result<net::Response> {
    const auto start = SteadyClock::now();
    auto resp = net::exchange(req);
    const std::string elapsed = base::durationMillis(SteadyClock::now() - start);
    if (!resp) {
      job.error("api: {} {} \u2192 error after {}: {}", req.method, net::redactURL(req.url), elapsed, resp.error());
    } else {
      job.info("api: {} {} \u2192 HTTP {} in {}", req.method, net::redactURL(req.url), resp->status, elapsed);
    }
    return resp;
  };
}

base::Result<job::Result> stampFile(const std::string& pdfPath, const job::StampTarget& target,
                                    const vlog::JobLog& job) {
  const auto start = SteadyClock::now();
  auto client = clientForChannel(auth::preferredChannel(), job);
  if (!client) return client.error();
  // c is a reference into client, which lives until the function returns, so the &c passed to
  // job::run below stays valid for the whole run.
  auto& [c, channel] = *client;
  c.httpDo = loggingDo(job);
  // The title is reduced to a safe stem before ".pdf" is added, so characters from the print job
  // cannot reach the output file name.
  auto r = job::run({.source = pdfPath,
                     .outDir = target.outDir,
                     .nameOverride = safeStem(target.title) + ".pdf",
                     .outPath = target.outPath,
                     .reservedNumber = target.reservedNumber,
                     .channel = channel,
                     .client = &c});
  if (!r) return r.error();
  job.info("stamp: OK in {} receipt={} sha256={}\n  original={}\n  cert={}\n  json={}",
           base::durationMillis(SteadyClock::now() - start), r->receiptId, r->sha256, base::quote(r->originalPdf),
           base::quote(r->certificatePdf), base::quote(r->receiptJson));
  return r;
}

std::string safeStem(const std::string& title) {
  std::string name = title;
  // Backslashes become slashes, so that baseName also strips Windows-style folders. Example:
  // "C:\\docs\\Q3 report.docx" becomes "Q3 report.docx" and then "Q3 report".
  for (char& ch : name) {
    if (ch == '\\') ch = '/';
  }
  name = base::baseName(name);
  // Example: "Q3 report.docx" has its dot 5 bytes from the end, so ".docx" is dropped.
  // "notes.backup" keeps its suffix, because there the dot is 7 bytes from the end.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= kMaxDroppedExtension) {
    name.erase(dot);
  }
  std::string kept;
  for (unsigned char c : name) {
    // The limit counts kept characters, not scanned ones. Dropped characters do not use it up.
    if (kept.size() == kMaxStemChars) break;
    if (keptInStem(c)) kept += static_cast<char>(c);
  }
  kept = base::trimSpace(kept);
  // A name with no usable characters, or only blanks, gets a name that depends on the time, such
  // as "document-20250301-140509".
  if (kept.empty()) return "document-" + textio::compactLocal(std::chrono::system_clock::now());
  return kept;
}

}  // namespace stamping
