/*
 * Answers the --online check for one digest: the public lookup URL in every case, then, with a
 * client, the service's look-up turned into a status with a detail text for the report.
 */
#include "verify/online.h"

#include <algorithm>

#include "base/text.h"
#include "pdfcert/digests.h"

namespace verify {

OnlineAnswer checkOnline(const quiraapi::Client* client, const std::string& sha256, const std::string& receiptID) {
  OnlineAnswer a;
  // Set before any branch, so every answer, even one not asked or failed, carries the page to
  // open.
  a.lookupURL = pdfcert::lookupUrl(sha256, receiptID);
  if (client == nullptr) {
    a.status = OnlineAnswer::Status::kNotAsked;
    a.detail =
        "checking online needs an account session, which a signing key is not; the certificate links to "
        "the public lookup page: " +
        a.lookupURL;
    return a;
  }
  auto reg = client->lookUpDigest(sha256);
  if (!reg) {
    a.status = OnlineAnswer::Status::kUnreachable;
    // A refused token and any other failure are both Unreachable; only the detail text tells them
    // apart.
    a.detail = quiraapi::isAuthError(reg.error()) ? "the service refused the account token: " + reg.error().message()
                                                  : "the service could not be asked: " + reg.error().message();
    return a;
  }
  // Copied before the found test, so a NotRegistered answer still carries the list the service
  // returned.
  a.receiptIDs = reg->receiptIDs;
  if (!reg->found) {
    a.status = OnlineAnswer::Status::kNotRegistered;
    a.detail = "the service has no receipt for the digest";
    return a;
  }
  a.status = OnlineAnswer::Status::kRegistered;
  // Trimmed so whitespace around the receipt's own id does not read as a different receipt.
  const std::string id = base::trimSpace(receiptID);
  a.detail = std::find(a.receiptIDs.begin(), a.receiptIDs.end(), id) != a.receiptIDs.end()
                 ? "registered with the service"
                 : "registered with the service under receipt " + a.receiptIDs.front();
  return a;
}

}  // namespace verify
