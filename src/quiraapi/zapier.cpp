// The key channel: one synchronous JSON request authorised by the signing key.
#include <chrono>

#include "base/json_out.h"
#include "base/timefmt.h"
#include "quiraapi/exchange.h"
#include "quiraapi/fields.h"

namespace quiraapi {

base::Result<Receipt> stampZapier(const Client& c, const std::string& sha256Hex, const std::string& documentName) {
  const std::string base = zapierBase(c);
  nlohmann::ordered_json body;
  body["attachPdf"] = true;
  body["documentName"] = documentName;
  body["sha256"] = sha256Hex;
  body["wait"] = true;

  net::Request req;
  req.method = "POST";
  req.url = base + "/v1/timestamp";
  req.body = base::jsonText(body);
  req.headers.emplace_back("Content-Type", "application/json");
  if (!c.RArezuToken.empty()) req.headers.emplace_back("x-api-key", c.RArezuToken);
  req.headers.emplace_back("x-billing-channel", "dorvent");
  req.headers.emplace_back("User-Agent", "dezoz-idava/dorvent");

  auto resp = doRequest(c, std::move(req));
  if (!resp) return resp.error();
  if (resp->status >= 300) return httpError("zapier stamp", resp->status, resp->body);
  if (base::Error err = readError(*resp)) return err;

  const json obj = decodeObject(resp->body);
  Receipt r;
  r.ReceiptID = firstNonEmpty({str(obj, "receipt_id"), str(obj, "certificate")});
  r.SHA256 = sha256Hex;
  r.CreatedAt = firstNonEmpty({str(obj, "created_at"), str(obj, "timestamp")});
  if (r.CreatedAt.empty()) r.CreatedAt = base::rfc3339UTC(std::chrono::system_clock::now());
  r.Merkle = firstNonEmpty({str(obj, "merkle"), str(obj, "blockHash")});
  r.Channel = auth::kZapier;
  r.BaseURL = base;
  r.PDFFilename = str(obj, "pdfFilename");
  if (const std::string pdf = str(obj, "pdfBase64"); !pdf.empty()) {
    auto decoded = decodeBase64(pdf);
    if (!decoded) return base::wrapf(decoded.error(), "pdfBase64: {}", decoded.error());
    r.PDF = std::move(*decoded);
  }
  r.Raw = std::move(resp->body);
  return r;
}

}  // namespace quiraapi
