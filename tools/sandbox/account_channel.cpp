// The account-channel front end: a bearer account token, jobs that complete after a few
// status requests, and look-ups by digest and by receipt.
#include <optional>

#include "base/text.h"
#include "router.h"

namespace sandbox {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The account-token check of every endpoint; false when it has answered the refusal.
bool tokenAccepted(Exchange& ex) {
  // The request needs both a credential and an Authorization header starting with "Bearer ". A
  // request carrying only x-api-key has a credential but is still refused with 401.
  if (ex.credential.empty() || !base::hasPrefix(ex.header("Authorization"), "Bearer ")) {
    ex.error(401, "missing bearer token");
    return false;
  }
  return true;
}

// The request body as a JSON object; answers 400 and gives nothing otherwise.
std::optional<json> objectBody(Exchange& ex) {
  // allow_exceptions=false turns invalid JSON into a discarded value, which is not an object, so
  // it gets the same 400 answer.
  json in = json::parse(ex.req.body(), nullptr, false);
  if (in.is_object()) return in;
  ex.error(400, "body must be a JSON object");
  return std::nullopt;
}

// Returns an empty string when the key is missing or its value is not a string.
std::string text(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

void submit(Exchange& ex) {
  if (!tokenAccepted(ex)) return;
  auto in = objectBody(ex);
  if (!in) return;
  // "digest" is used when it is present, otherwise "data"; the value is then trimmed and
  // lowercased, so " ABCD… " becomes "abcd…" before the hex check.
  const std::string digest =
      base::asciiLower(base::trimSpace(text(*in, "digest").empty() ? text(*in, "data") : text(*in, "digest")));
  if (!isSHA256Hex(digest)) return ex.error(400, "digest must be 64 hexadecimal characters");
  // An absent hashAlg is accepted; any other value must be exactly "SHA256".
  if (const std::string alg = text(*in, "hashAlg"); !alg.empty() && alg != "SHA256") {
    return ex.error(400, "unsupported hashAlg " + alg);
  }
  const auto restamp = in->find("restamp");
  // Only a JSON true asks for a new stamp; a string "true" does not.
  const bool again = restamp != in->end() && restamp->is_boolean() && restamp->get<bool>();
  // A known digest is answered at once with 200 and the stored receipt, unless a restamp was asked
  // for.
  if (auto known = ex.store.byDigest(digest); known && !again) {
    ordered_json out;
    out["existing"] = true;
    out["certificate"] = known->receiptID;
    out["timestamp"] = known->createdAt;
    return ex.json(200, out);
  }
  ordered_json out;
  // A new job uses the job settings of the Behaviour chosen for this credential, and is answered
  // with 202.
  out["jobId"] = ex.store.startJob(digest, ex.behaviour.job);
  out["status"] = "pending";
  ex.json(202, out);
}

void jobStatus(Exchange& ex) {
  if (!tokenAccepted(ex)) return;
  // Answers 404 when poll finds no job with this id.
  auto st = ex.store.poll(ex.param);
  if (!st) return ex.error(404, "unknown job");
  ordered_json out;
  out["jobId"] = ex.param;
  out["status"] = st->status;
  // A record present on the poll adds the receipt and completion time.
  if (st->status == "failed") out["error"] = "anchoring failed";
  if (st->record) {
    out["result"] = st->record->receiptID;
    out["completedAt"] = st->record->createdAt;
  }
  ex.json(200, out);
}

void byHash(Exchange& ex) {
  if (!tokenAccepted(ex)) return;
  // Lowercasing lets an uppercase digest in the path find a stored lowercase one.
  auto r = ex.store.byDigest(base::asciiLower(ex.param));
  if (!r) return ex.error(404, "no receipt for this digest");
  ordered_json out;
  out["sha256"] = r->digest;
  ordered_json receipt;
  receipt["certificate"] = r->receiptID;
  receipt["created_at"] = r->createdAt;
  // The receipt found is returned as a one-element array.
  out["receipts"] = ordered_json::array();
  out["receipts"].push_back(receipt);
  ex.json(200, out);
}

void verify(Exchange& ex) {
  if (!tokenAccepted(ex)) return;
  auto in = objectBody(ex);
  if (!in) return;
  // A missing or non-string certificate is looked up as an empty string.
  auto r = ex.store.byReceipt(text(*in, "certificate"));
  // An unknown certificate gets a 404 with valid=false in the JSON body, not a plain error.
  if (!r) return ex.json(404, {{"valid", false}, {"error", "unknown certificate"}});
  ordered_json out;
  out["valid"] = true;
  out["certificate"] = r->receiptID;
  out["timestamp"] = r->createdAt;
  out["blockIndex"] = r->block;
  ex.json(200, out);
}

}  // namespace

void addAccountChannelRoutes(Router& r) {
  r.add("POST", "/api/timestamp", submit);
  r.add("GET", "/api/status/{jobId}", jobStatus);
  r.add("GET", "/api/hash/{sha256}", byHash);
  r.add("POST", "/api/verify", verify);
}

}  // namespace sandbox
