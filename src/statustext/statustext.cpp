/*
 * Gives the fixed English texts for each job state, as shown in labels, notifications and the
 * tray. label normalises its key before matching, but notifyTitle and notifyBody compare the key
 * exactly as given. Block numbers are formatted with comma's thousands grouping. Notification
 * bodies join the document name, the state and a shortened detail with a middle-dot separator.
 */
#include "statustext/statustext.h"

#include <fmt/format.h>

#include "base/text.h"

namespace statustext {

namespace {

const char* const kFailedRetrying = "Failed \u2013 retrying";
const char* const kActionNeeded = "Failed \u2013 action needed";
const char* const kHashing = "Hashing on device\u2026";
const char* const kQueued = "Queued offline";
const char* const kProvisional = "Stamped, awaiting blockchain";
const char* const kExisting = "Already registered";
const char* const kDot = " \u00b7 ";

// Three keys share the final wording in every function that uses this test.
bool isFinal(const std::string& k) { return k == "final" || k == "completed" || k == "ok"; }

}  // namespace

// Works on the decimal digits and puts a comma wherever the count of digits left is a multiple of
// three. Example: 1234567 gives commas before index 1 and index 4, so the result is "1,234,567".
// Negative values return early, so they get no grouping.
std::string comma(std::int64_t n) {
  std::string s = std::to_string(n);
  if (n < 1000) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

std::string included(std::int64_t block) { return fmt::format("Included in block #{} (not final)", comma(block)); }

std::string finalized(std::int64_t block) { return fmt::format("Final: Substrate block #{}, finalized", comma(block)); }

std::string label(const std::string& rawKey, std::optional<std::int64_t> block) {
  const std::string key = base::toLower(base::trimSpace(rawKey));
  // A missing block, zero or a negative block shows the placeholder "#N" instead of a number.
  const bool known = block && *block > 0;
  if (key == "hashing") return kHashing;
  if (key == "pending") return kPendingReceipt;
  if (key == "queued") return kQueued;
  if (key == "provisional") return kProvisional;
  if (key == "included") return known ? included(*block) : "Included in block #N (not final)";
  if (isFinal(key)) return known ? finalized(*block) : "Final: Substrate block #N, finalized";
  if (key == "existing") return kExisting;
  if (key == "failed") return kFailedRetrying;
  if (key == "action") return kActionNeeded;
  // Any other key gives an empty string, which callers can test for.
  return "";
}

std::string notifyTitle(const std::string& key) {
  if (isFinal(key)) return kFinalReceiptReady;
  // "held" and "signin" share one title. "pending" gets the pending-receipt title instead.
  if (key == "held" || key == "signin") return kSignInToFinish;
  if (key == "pending") return kPendingReceipt;
  if (key == "hashing") return kHashing;
  if (key == "queued") return kQueued;
  if (key == "provisional") return kProvisional;
  if (key == "existing") return kExisting;
  if (key == "failed") return kFailedRetrying;
  if (key == "action") return kActionNeeded;
  // Unknown keys, including case variants of known ones, fall back to the application's name.
  return "Quira Timestamp";
}

std::string notifyBody(const std::string& key, const std::string& documentName, const std::string& detail) {
  std::string name = base::trimSpace(documentName);
  if (name.empty()) name = "document";
  const bool hasDetail = !detail.empty();
  std::string shortDetail;
  if (hasDetail) {
    shortDetail = base::trimSpace(detail);
    // The length is counted in bytes. Example: a 30-byte receipt id becomes its first 20 bytes
    // followed by an ellipsis. A multi-byte character can be split at the cut.
    if (shortDetail.size() > 24) shortDetail = shortDetail.substr(0, 20) + "\u2026";
  }
  if (isFinal(key)) return hasDetail ? name + kDot + "receipt " + shortDetail : name;
  // Held, sign-in and pending jobs all get the same body, which always ends with the request to
  // sign in.
  if (key == "held" || key == "signin" || key == "pending") {
    return hasDetail ? name + kDot + kPendingReceipt + kDot + "hold " + shortDetail + " \u2014 sign in to stamp"
                     : name + kDot + kPendingReceipt + " \u2014 sign in to stamp";
  }
  if (key == "failed" || key == "action") {
    return hasDetail ? name + kDot + kFailedRetrying + kDot + shortDetail : name + kDot + kFailedRetrying;
  }
  // Any other key, including a non-final status, gives the name plus the detail and no state word.
  return hasDetail ? name + kDot + shortDetail : name;
}

std::pair<std::string, std::string> notifyHeldJobs(long long n) {
  // A count below 1 gives the bare pending state, without a number.
  std::string body = n < 1 ? std::string(kPendingReceipt)
                           : fmt::format("{} job(s){}{} \u2014 will stamp after you sign in", n, kDot, kPendingReceipt);
  return {"Sign in to finish timestamp", body};
}

// Example: 2 held, key saved and printer ready gives "Printer ready · key saved · 2 held · Pending
// receipt". With none held, the last part is "queue empty".
std::string trayDetail(long long held, bool keySaved, bool printerReady) {
  std::string out = printerReady ? kPrinterReady : "helper down";
  out += kDot;
  out += keySaved ? "key saved" : "no signing key";
  out += kDot;
  out += held > 0 ? fmt::format("{} held{}{}", held, kDot, kPendingReceipt) : "queue empty";
  return out;
}

}  // namespace statustext
