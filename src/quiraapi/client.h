// The timestamping service client: submits one SHA-256 digest (never the document) on the
// key channel ("zapier", signing key) or the account channel (anything else, account
// token, possibly a job that is polled) and returns the receipt facts.
//
// Typical use by the stamp job:
//   quiraapi::Client c;
//   c.Channel = auth::kZapier;
//   c.rArezuToken = key;          // or c.quiraToken = jwt on the account channel
//   c.httpDo = loggingSender;     // optional; empty sends through net::exchange
//   auto r = c.Stamp(sha256Hex, storedCopyName);
//   if (!r && quiraapi::isAuthError(r.error())) { /* hold the job */ }
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "auth/channel.h"
#include "base/error.h"
#include "base/result.h"
#include "net/http.h"

namespace quiraapi {

// The receipt facts of one stamp; a plain value.
struct Receipt {
  std::string receiptId;
  std::string sha256;          // the digest that was submitted
  std::string answeredDigest;  // the digest the answer names, when it names one
  std::string createdAt;       // as the service gave it (RFC 3339 text)
  std::string merkle;
  std::string channel;  // "zapier" or "quira"
  std::string baseUrl;  // the service base that answered
  std::string pdf;      // bytes of the service's own pdf, when it attached one
  std::string pdfFilename;
  std::string raw;  // the reply body that decided the result
};

// A refused request (status 300 or above). Carried as the payload of a base::Error whose
// message is Error(); reach it through any wrapping with base::as<quiraapi::HTTPError>.
struct HTTPError {
  std::string service;  // "zapier stamp" or "quira stamp"
  int status = 0;
  std::string body;  // the reply body cut by truncate
  // "%s HTTP %d: %s" of the three fields.
  std::string error() const;
};

// What the account channel's look-up by digest says about one digest.
struct Registration {
  bool found = false;                   // the service knows a receipt for the digest
  std::vector<std::string> receiptIDs;  // every receipt id the answer names, in its order
  std::string createdAt;                // the first receipt's time, as given
};

// One per job; not shared between threads while a call runs. Empty fields take defaults.
struct Client {
  auth::Channel channel;    // exactly "zapier" selects the key channel; any other value the account channel
  std::string quiraBase;    // account-channel base URL (trailing "/" dropped); empty: origins::apiBase()
  std::string zapierBase;   // key-channel base URL (trailing "/" dropped); empty: origins::zapierBase()
  std::string quiraToken;   // account token; empty sends no Authorization header
  std::string rArezuToken;  // signing key; empty sends no x-api-key header
  net::Sender httpDo;       // sends every request of this client; empty: net::exchange
  std::chrono::nanoseconds pollInterval{0};  // pause before each status poll; below 1: 250ms
  int maxPolls = 0;                          // most status polls; below 1: 80
  // Told, before each status poll, how long the account channel has been waiting for its job.
  std::function<void(std::chrono::nanoseconds waited)> onPoll;

  // Submits the digest (hex) and returns the receipt. The document name is sent on the key
  // channel only. Errors: the transport error unchanged, an HTTPError for a refused
  // submit, "pdfBase64: ..." for a broken attachment, and the account channel's job
  // errors ("quira job ... failed: ...", "... timed out; last=...", "missing jobId").
  base::Result<Receipt> stamp(const std::string& sha256Hex, const std::string& documentName) const;

  // Asks the account channel's look-up by digest (with quiraToken) whether the service has
  // registered the digest. A 404 answer, or an answer that names no receipt, is "not
  // found"; a transport error comes back unchanged and any other refusal as an HTTPError
  // "quira look-up", so a caller never mistakes an unreachable service for an unknown digest.
  // It only reads the client, so several threads may look up through one client at once
  // when its httpDo allows that (net::exchange does).
  base::Result<Registration> lookUpDigest(const std::string& sha256Hex) const;
};

// True when the error is, or wraps, an HTTPError with status 401 or 403: the service
// refused the credential, so the job should be held rather than failed.
bool isAuthError(const base::Error& err);

}  // namespace quiraapi
