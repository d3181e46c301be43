// The sandbox service's ledger of the receipts it issued (GET /sandbox/receipts): what a
// test checks to know whether a run was paid for.
#pragma once

#include <string>
#include <vector>

namespace testing_cli {

struct IssuedReceipt {
  std::string receiptId;
  std::string digest;
  bool delivered = true;  // false: issued after the client had gone (killed while waiting)
};

// Every receipt the sandbox service at `serviceUrl` issued, oldest first.
std::vector<IssuedReceipt> issuedReceipts(const std::string& serviceUrl);

}  // namespace testing_cli
