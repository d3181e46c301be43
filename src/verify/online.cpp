#include "verify/online.h"

#include <algorithm>

#include "base/text.h"
#include "pdfcert/digests.h"

namespace verify {

OnlineAnswer CheckOnline(const quiraapi::Client* client, const std::string& sha256, const std::string& receiptID) {
  OnlineAnswer a;
  a.lookupURL = pdfcert::LookupURL(sha256, receiptID);
  if (client == nullptr) {
    a.status = OnlineAnswer::Status::NotAsked;
    a.detail = "no account token to ask the service with; open " + a.lookupURL;
    return a;
  }
  auto reg = client->LookUpDigest(sha256);
  if (!reg) {
    a.status = OnlineAnswer::Status::Unreachable;
    a.detail = quiraapi::IsAuthError(reg.error()) ? "the service refused the account token: " + reg.error().message()
                                                  : "the service could not be asked: " + reg.error().message();
    return a;
  }
  a.receiptIDs = reg->ReceiptIDs;
  if (!reg->Found) {
    a.status = OnlineAnswer::Status::NotRegistered;
    a.detail = "the service has no receipt for the digest";
    return a;
  }
  a.status = OnlineAnswer::Status::Registered;
  const std::string id = base::trimSpace(receiptID);
  a.detail = std::find(a.receiptIDs.begin(), a.receiptIDs.end(), id) != a.receiptIDs.end()
                 ? "registered with the service"
                 : "registered with the service under receipt " + a.receiptIDs.front();
  return a;
}

}  // namespace verify
