// The key channel: one synchronous JSON request authorised by the signing key.
#include <chrono>

#include "auth/credentials.h"
#include "base/json_out.h"
#include "quiraapi/exchange.h"
#include "quiraapi/fields.h"
#include "textio/timefmt.h"

namespace quiraapi {

base::Result<Receipt> stampZapier(const Client& c, const std::string& sha256Hex, const std::string& documentName) {
  const std::string base = keyChannelBase(c);
  nlohmann::ordered_json body;
  body["attachPdf"] = true;
  body["documentName"] = documentName;
  body["sha256"] = sha256Hex;
  // No job id is read on this channel; the single reply is taken as the receipt.
  body["wait"] = true;

  net::Request req;
  req.method = "POST";
  req.url = base + "/v1/timestamp";
  req.body = base::jsonText(body);
  req.headers.emplace_back("Content-Type", "application/json");
  if (!c.rArezuToken.empty()) req.headers.emplace_back("x-api-key", c.rArezuToken);
  req.headers.emplace_back("x-billing-channel", "dorvent");
  req.headers.emplace_back("User-Agent", "dezoz-idava/dorvent");

  auto resp = doRequest(c, std::move(req));
  if (!resp) return resp.error();
  // A 401 or 403 records a failed key use before the refusal is returned. Other refusals record
  // nothing, and only a status below 300 records success.
  if (resp->status == 401 || resp->status == 403) auth::noteKeyUse(c.rArezuToken, true);
  if (resp->status >= 300) return httpError("zapier stamp", resp->status, resp->body);
  // Success is noted before the cap check, so an over-cap reply still counts as an accepted key.
  auth::noteKeyUse(c.rArezuToken, false);
  if (base::Error err = readError(*resp)) return err;

  const json obj = decodeObject(resp->body);
  Receipt r;
  r.receiptId = firstNonEmpty({str(obj, "receipt_id"), str(obj, "certificate")});
  r.sha256 = sha256Hex;
  r.answeredDigest = firstNonEmpty({str(obj, "sha256"), str(obj, "digest")});
  r.createdAt = firstNonEmpty({str(obj, "created_at"), str(obj, "timestamp")});
  // When the reply gives no time, the current UTC time of the local clock is used, so createdAt is
  // never empty on this channel.
  if (r.createdAt.empty()) r.createdAt = textio::rfc3339UTC(std::chrono::system_clock::now());
  r.merkle = firstNonEmpty({str(obj, "merkle"), str(obj, "blockHash")});
  r.channel = auth::kZapier;
  r.baseUrl = base;
  r.pdfFilename = str(obj, "pdfFilename");
  if (const std::string pdf = str(obj, "pdfBase64"); !pdf.empty()) {
    auto decoded = decodeBase64(pdf);
    // A broken attachment fails the whole stamp, even though the receipt facts were already read.
    if (!decoded) return base::wrapf(decoded.error(), "pdfBase64: {}", decoded.error());
    r.pdf = std::move(*decoded);
  }
  r.raw = std::move(resp->body);
  return r;
}

}  // namespace quiraapi
