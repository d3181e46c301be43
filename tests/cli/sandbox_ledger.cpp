#include "cli/sandbox_ledger.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "net/http.h"

namespace testing_cli {

std::vector<IssuedReceipt> issuedReceipts(const std::string& serviceUrl) {
  net::Request req;
  req.url = serviceUrl + "/sandbox/receipts";
  req.timeout = std::chrono::seconds(10);
  std::vector<IssuedReceipt> out;
  auto r = net::exchange(req);
  if (!r || r->status != 200) return out;
  const nlohmann::json list = nlohmann::json::parse(r->body, nullptr, false);
  if (!list.is_array()) return out;
  for (const nlohmann::json& e : list) {
    out.push_back({e.value("receipt_id", ""), e.value("digest", ""), e.value("delivered", true)});
  }
  return out;
}

}  // namespace testing_cli
