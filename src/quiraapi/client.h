// The timestamping service client: submits one SHA-256 digest (never the document) on the
// key channel ("zapier", signing key) or the account channel (anything else, account
// token, possibly a job that is polled) and returns the receipt facts.
//
// Typical use by the stamp job:
//   quiraapi::Client c;
//   c.Channel = auth::kZapier;
//   c.RArezuToken = key;          // or c.QuiraToken = jwt on the account channel
//   c.HTTPDo = loggingSender;     // optional; empty sends through net::Do
//   auto r = c.Stamp(sha256Hex, storedCopyName);
//   if (!r && quiraapi::IsAuthError(r.error())) { /* hold the job */ }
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
  std::string ReceiptID;
  std::string SHA256;     // the digest that was submitted
  std::string CreatedAt;  // as the service gave it (RFC 3339 text)
  std::string Merkle;
  std::string Channel;    // "zapier" or "quira"
  std::string BaseURL;    // the service base that answered
  std::string PDF;        // bytes of the service's own PDF, when it attached one
  std::string PDFFilename;
  std::string Raw;        // the reply body that decided the result
};

// A refused request (status 300 or above). Carried as the payload of a base::Error whose
// message is Error(); reach it through any wrapping with base::as<quiraapi::HTTPError>.
struct HTTPError {
  std::string Service;  // "zapier stamp" or "quira stamp"
  int Status = 0;
  std::string Body;  // the reply body cut by truncate
  // "%s HTTP %d: %s" of the three fields.
  std::string Error() const;
};

// What the account channel's look-up by digest says about one digest.
struct Registration {
  bool Found = false;                   // the service knows a receipt for the digest
  std::vector<std::string> ReceiptIDs;  // every receipt id the answer names, in its order
  std::string CreatedAt;                // the first receipt's time, as given
};

// One per job; not shared between threads while a call runs. Empty fields take defaults.
struct Client {
  auth::Channel Channel;  // exactly "zapier" selects the key channel; any other value the account channel
  std::string QuiraBase;  // account-channel base URL (trailing "/" dropped); empty: origins::apiBase()
  std::string ZapierBase;  // key-channel base URL (trailing "/" dropped); empty: origins::zapierBase()
  std::string QuiraToken;   // account token; empty sends no Authorization header
  std::string RArezuToken;  // signing key; empty sends no x-api-key header
  net::Sender HTTPDo;       // sends every request of this client; empty: net::Do
  std::chrono::nanoseconds PollInterval{0};  // pause before each status poll; below 1: 250ms
  int MaxPolls = 0;                          // most status polls; below 1: 80
  // Told, before each status poll, how long the account channel has been waiting for its job.
  std::function<void(std::chrono::nanoseconds waited)> OnPoll;

  // Submits the digest (hex) and returns the receipt. The document name is sent on the key
  // channel only. Errors: the transport error unchanged, an HTTPError for a refused
  // submit, "pdfBase64: ..." for a broken attachment, and the account channel's job
  // errors ("quira job ... failed: ...", "... timed out; last=...", "missing jobId").
  base::Result<Receipt> Stamp(const std::string& sha256Hex, const std::string& documentName) const;

  // Asks the account channel's look-up by digest (with QuiraToken) whether the service has
  // registered the digest. A 404 answer, or an answer that names no receipt, is "not
  // found"; a transport error comes back unchanged and any other refusal as an HTTPError
  // "quira look-up", so a caller never mistakes an unreachable service for an unknown digest.
  // It only reads the client, so several threads may look up through one client at once
  // when its HTTPDo allows that (net::Do does).
  base::Result<Registration> LookUpDigest(const std::string& sha256Hex) const;
};

// True when the error is, or wraps, an HTTPError with status 401 or 403: the service
// refused the credential, so the job should be held rather than failed.
bool IsAuthError(const base::Error& err);

}  // namespace quiraapi
