// The key-channel front end: a signing key in x-api-key, one synchronous stamp.
#include <openssl/evp.h>

#include "base/text.h"
#include "router.h"

namespace sandbox {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The signing-key check of every endpoint; false when it has answered the refusal.
bool keyAccepted(Exchange& ex) {
  // Only the prefix is checked, not a list of known keys. Any key of either form passes, including
  // those minted by the portal.
  const std::string key = ex.header("x-api-key");
  if (key.empty()) {
    ex.error(401, "missing x-api-key");
    return false;
  }
  if (!base::hasPrefix(key, "rArezu-") && !base::hasPrefix(key, "key-")) {
    ex.error(401, "invalid api key");
    return false;
  }
  return true;
}

std::string encodeBase64(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters per started 3 bytes plus a NUL. For 5 bytes that is
  // 4*((5+2)/3)+1 = 9 characters. The returned count leaves out the NUL, which the resize drops.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void timestamp(Exchange& ex) {
  if (!keyAccepted(ex)) return;
  // Parsing without exceptions gives a discarded value on bad JSON, and that fails the object test
  // with a 400.
  const json in = json::parse(ex.req.body(), nullptr, false);
  if (!in.is_object()) return ex.error(400, "body must be a JSON object");
  const auto sha = in.find("sha256");
  if (sha == in.end() || !sha->is_string() || !isSHA256Hex(sha->get<std::string>())) {
    return ex.error(400, "sha256 must be 64 hexadecimal characters");
  }
  const auto name = in.find("documentName");
  const std::string documentName = name != in.end() && name->is_string() ? name->get<std::string>() : "document.pdf";

  // The digest is stored lower-case, so both cases of one hash name the same record. Stamping the
  // same digest again issues a new receipt in a new block.
  const Record r = ex.store.issue(base::asciiLower(sha->get<std::string>()));
  ex.issuedReceipt = r.receiptID;
  ordered_json out;
  out["receipt_id"] = r.receiptID;
  // With wrongDigest the answer carries 64 'f's instead: well-formed, but not the digest that was
  // stored.
  out["sha256"] = ex.behaviour.wrongDigest ? std::string(64, 'f') : r.digest;
  out["created_at"] = r.createdAt;
  out["merkle"] = r.blockHash;
  out["block"] = r.block;
  // A PDF is attached only when attachPdf is the JSON boolean true; a string or a number is
  // ignored.
  if (const auto attach = in.find("attachPdf"); attach != in.end() && attach->is_boolean() && attach->get<bool>()) {
    const std::string pdf = "%PDF-1.4\n% sandbox receipt " + r.receiptID + " for " + r.digest + "\n%%EOF\n";
    out["pdfFilename"] = documentName + "-" + r.receiptID + ".pdf";
    out["pdfBase64"] = ex.behaviour.badPDF ? "JVBERi0*not-base64*" : encodeBase64(pdf);
  }
  ex.json(200, out);
}

// The key check: is this signing key accepted?
void status(Exchange& ex) {
  if (!keyAccepted(ex)) return;
  ex.json(200, {{"ok", true}});
}

// Every receipt issued on either channel, oldest first: [{"receipt_id", "digest", "delivered"}].
void issuedReceipts(Exchange& ex) {
  ordered_json out = ordered_json::array();
  for (const Record& r : ex.store.issued()) {
    out.push_back({{"receipt_id", r.receiptID}, {"digest", r.digest}, {"delivered", r.delivered}});
  }
  ex.json(200, out);
}

}  // namespace

void addKeyChannelRoutes(Router& r) {
  r.add("POST", "/v1/timestamp", timestamp);
  r.add("GET", "/v1/status", status);
  r.add("GET", "/sandbox/receipts", issuedReceipts);
}

}  // namespace sandbox
