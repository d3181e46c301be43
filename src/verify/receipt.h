// Reading a receipt record back from disk (job/receipt_record.h is the record itself and its
// one parser). Only names inside the receipt's own folder are accepted, so a receipt can
// never point the check at a file elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "job/receipt_record.h"

namespace verify {

using job::isSiblingName;
using job::kErrOutsideFolder;
using job::parseReceipt;
using job::ReceiptRecord;

// A receipt is a small file; anything larger is not one and is never read whole.
inline constexpr long long kMaxReceiptBytes = 1 << 20;

// Reads (at most kMaxReceiptBytes) and parses the receipt at `path`; open and read errors
// come back unchanged, so a caller can tell a missing receipt from a damaged one.
base::Result<ReceiptRecord> readReceipt(const std::string& path);

// Whether a file name is a receipt record's ("*.quira.json", any letter case).
bool isReceiptName(std::string_view name);

}  // namespace verify
