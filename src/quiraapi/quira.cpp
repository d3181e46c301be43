// The account channel: a submit that may answer a job id, status polls until the job
// completes, and two look-ups that fill gaps in the receipt.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "base/json_out.h"
#include "base/text.h"
#include "quiraapi/exchange.h"
#include "quiraapi/fields.h"

namespace quiraapi {

namespace {

// These defaults apply when the client's values are below 1. With 80 polls at 250 ms each, the job
// is waited on for at least about 20 seconds before it times out.
constexpr int kDefaultMaxPolls = 80;
constexpr std::chrono::nanoseconds kDefaultPollInterval = std::chrono::milliseconds(250);

net::Request request(const Client& c, std::string method, std::string url) {
  net::Request req;
  req.method = std::move(method);
  req.url = std::move(url);
  if (!c.quiraToken.empty()) req.headers.emplace_back("Authorization", "Bearer " + c.quiraToken);
  return req;
}

net::Request jsonRequest(const Client& c, std::string url, std::string body) {
  net::Request req = request(c, "POST", std::move(url));
  req.headers.insert(req.headers.begin(), {"Content-Type", "application/json"});
  req.body = std::move(body);
  return req;
}

net::Request digestLookUp(const Client& c, const std::string& base, const std::string& sha256Hex) {
  return request(c, "GET", base + "/api/hash/" + sha256Hex);
}

// The reply object of a look-up, or nothing when it failed in any way.
std::optional<json> lookUp(const Client& c, net::Request req) {
  auto resp = doRequest(c, std::move(req));
  // Transport errors, refusals and over-cap bodies all become nothing, so an enrichment look-up
  // can never fail a stamp that already succeeded.
  if (!resp || resp->status >= 300 || readError(*resp)) return std::nullopt;
  return decodeObject(resp->body);
}

void fillEmpty(std::string& target, const std::string& value) {
  if (target.empty()) target = value;
}

}  // namespace

base::Result<Receipt> stampQuira(const Client& c, const std::string& sha256Hex) {
  const std::string base = accountChannelBase(c);
  // ordered_json keeps members in insertion order, so the body goes out as data, digest, hashAlg,
  // restamp, with the same digest in the first two.
  nlohmann::ordered_json body;
  body["data"] = sha256Hex;
  body["digest"] = sha256Hex;
  body["hashAlg"] = "SHA256";
  body["restamp"] = false;

  auto resp = doRequest(c, jsonRequest(c, base + "/api/timestamp", base::jsonText(body)));
  if (!resp) return resp.error();
  if (resp->status >= 300) return httpError("quira stamp", resp->status, resp->body);
  // The cap is checked after the status, so an over-cap refusal is still reported as its
  // HTTPError.
  if (base::Error err = readError(*resp)) return err;

  const json obj = decodeObject(resp->body);
  const ReceiptFacts f = extractQuiraReceipt(obj);
  const std::string jobID = str(obj, "jobId");
  // An immediate receipt needs an id plus either a truthy existing flag or a top-level
  // certificate. An id found only inside receipts, with neither of these, falls through to the job
  // path.
  if (!f.receiptID.empty() && (truthy(field(obj, "existing")) || !str(obj, "certificate").empty())) {
    Receipt r;
    r.receiptId = f.receiptID;
    r.sha256 = sha256Hex;
    r.createdAt = f.createdAt;
    r.merkle = f.merkle;
    r.channel = auth::kQuira;
    r.baseUrl = base;
    r.raw = std::move(resp->body);
    return enrichFromHash(c, base, std::move(r));
  }
  if (!jobID.empty()) return pollQuira(c, base, sha256Hex, jobID, resp->body);
  // With neither an immediate receipt nor a job id, the error shows at most the first 400 bytes of
  // the reply.
  return base::errorf("quira stamp: missing jobId in {}", truncate(resp->body));
}

base::Result<Receipt> pollQuira(const Client& c, const std::string& base, const std::string& sha256Hex,
                                const std::string& jobID, const std::string& lastBody) {
  // Zero or negative values pick the defaults; for example maxPolls 0 gives 80 polls and maxPolls
  // 3 gives 3.
  const int budget = c.maxPolls < 1 ? kDefaultMaxPolls : c.maxPolls;
  const auto pause = c.pollInterval.count() < 1 ? kDefaultPollInterval : c.pollInterval;
  std::string last = lastBody;
  const auto waitStart = std::chrono::steady_clock::now();
  for (int poll = 0; poll < budget; ++poll) {
    // The pause comes before every poll, including the first, so the job is never queried right
    // after the submit.
    std::this_thread::sleep_for(pause);
    // The time is measured from entering the loop and includes the pause just slept, about 250 ms
    // on the first call with the default interval.
    if (c.onPoll) c.onPoll(std::chrono::steady_clock::now() - waitStart);
    // The job id goes into the path as the service gave it.
    auto resp = doRequest(c, request(c, "GET", base + "/api/status/" + jobID));
    if (!resp) return resp.error();
    if (base::Error err = readError(*resp)) return err;
    // The status code is not examined: an error page simply carries no usable status.
    last = std::move(resp->body);
    const json obj = decodeObject(last);
    // Statuses are compared lower-cased, so "Completed" and "DONE" both finish the job; any other
    // or missing status keeps polling.
    const std::string status = base::toLower(str(obj, "status"));
    if (status == "failed" || status == "error") {
      return base::errorf("quira job {} failed: {}", jobID, truncate(last));
    }
    if (status != "completed" && status != "done") continue;

    std::string resultID = str(obj, "result");
    // Without a result field, the id is taken the way a submit reply would give it.
    if (resultID.empty()) resultID = extractQuiraReceipt(obj).receiptID;
    Receipt r;
    r.sha256 = sha256Hex;
    r.channel = auth::kQuira;
    r.baseUrl = base;
    r.raw = last;
    // A completed job without an id is not final. The digest look-up may supply one; otherwise
    // polling goes on and uses up the budget.
    if (resultID.empty()) {
      r.createdAt = str(obj, "completedAt");
      r = enrichFromHash(c, base, std::move(r));
      if (!r.receiptId.empty()) return r;
      continue;
    }
    r.receiptId = resultID;
    r.answeredDigest = firstNonEmpty({str(obj, "digest"), str(obj, "sha256")});
    r.createdAt = firstNonEmpty({str(obj, "completedAt"), str(obj, "timestamp"), str(obj, "created_at")});
    r.merkle = firstNonEmpty({str(obj, "blockHash"), str(obj, "merkle"), str(obj, "blockIndex")});
    // Metadata values take precedence over the top level. Example: a top-level blockHash "ab" with
    // metadata blockIndex "7" gives merkle "7".
    if (const json& md = field(obj, "metadata"); md.is_object()) {
      r.createdAt = firstNonEmpty({str(md, "timestamp"), str(md, "completedAt"), r.createdAt});
      r.merkle = firstNonEmpty({str(md, "blockIndex"), str(md, "blockHash"), r.merkle});
    }
    return enrichFromHash(c, base, std::move(r));
  }
  return base::errorf("quira job {} timed out; last={}", jobID, truncate(last));
}

Receipt enrichFromHash(const Client& c, const std::string& base, Receipt r) {
  // A receipt that already has all three facts skips both look-ups and costs no requests.
  if (!r.receiptId.empty() && !r.createdAt.empty() && !r.merkle.empty()) return r;

  if (auto obj = lookUp(c, digestLookUp(c, base, r.sha256))) {
    const ReceiptFacts f = extractQuiraReceipt(*obj);
    fillEmpty(r.receiptId, f.receiptID);
    fillEmpty(r.createdAt, f.createdAt);
    fillEmpty(r.merkle, f.merkle);
  }

  // The verify look-up runs only when an id is known and merkle is still empty.
  if (!r.receiptId.empty() && r.merkle.empty()) {
    const std::string body = base::jsonText(json{{"certificate", r.receiptId}});
    if (auto obj = lookUp(c, jsonRequest(c, base + "/api/verify", body))) {
      fillEmpty(r.createdAt, firstNonEmpty({str(*obj, "timestamp"), str(*obj, "completedAt")}));
      // Unlike fillEmpty, this assigns merkle outright; the enclosing condition guarantees it was
      // empty.
      r.merkle = firstNonEmpty({str(*obj, "blockIndex"), str(*obj, "blockHash"), str(*obj, "merkle")});
      // str ignores numbers, so a numeric blockIndex is formatted without decimals here; for
      // example 12345 gives "12345".
      if (const json& idx = field(*obj, "blockIndex"); r.merkle.empty() && idx.is_number()) {
        r.merkle = fmt::format("{:.0f}", idx.get<double>());
      }
    }
  }
  return r;
}

base::Result<Registration> Client::lookUpDigest(const std::string& sha256Hex) const {
  auto resp = doRequest(*this, digestLookUp(*this, accountChannelBase(*this), sha256Hex));
  if (!resp) return resp.error();
  Registration reg;
  // A 404 means the digest is unknown, and it returns found false before any cap check on the
  // body.
  if (resp->status == 404) return reg;
  if (resp->status >= 300) return httpError("quira look-up", resp->status, resp->body);
  if (base::Error err = readError(*resp)) return err;
  const json obj = decodeObject(resp->body);
  const ReceiptFacts first = extractQuiraReceipt(obj);
  // add skips empty ids and duplicates, so a top-level id that is repeated inside receipts is
  // listed once.
  auto add = [&reg](const std::string& id) {
    if (!id.empty() && std::find(reg.receiptIDs.begin(), reg.receiptIDs.end(), id) == reg.receiptIDs.end()) {
      reg.receiptIDs.push_back(id);
    }
  };
  add(first.receiptID);
  for (const json& el : asSlice(field(obj, "receipts"))) {
    add(firstNonEmpty({str(el, "certificate"), str(el, "receipt_id")}));
  }
  // found depends only on whether any id was named, not on the status code or other fields.
  reg.found = !reg.receiptIDs.empty();
  // This time may come from a receipts element when the top level gave none.
  reg.createdAt = first.createdAt;
  return reg;
}

}  // namespace quiraapi
