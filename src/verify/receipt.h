// Reading a receipt record back: the JSON object a stamp job wrote beside the copy of the
// document and its certificate. Only names inside the receipt's own folder are accepted,
// so a receipt can never point the check at a file elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace verify {

struct ReceiptRecord {
  std::string sha256;  // lower-case hex
  std::string multihash;
  long long byteLength = 0;
  std::string certificatePDF;  // a file name in the receipt's folder
  std::string originalFile;    // a file name in the receipt's folder
  std::string receiptID;
  std::string createdAt;
  std::string channel;
};

// A receipt is a small file; anything larger is not one and is never read whole.
inline constexpr long long kMaxReceiptBytes = 1 << 20;

// Wrapped by the error of a receipt that names a path outside its folder.
extern const base::Error kErrOutsideFolder;

// Whether `name` is one file name that stays in its folder: not empty, not "." or "..",
// no separator of either system, no NUL, no drive prefix.
bool isSiblingName(std::string_view name);

// Checks a receipt's text: a JSON object with every member a receipt record has, of the
// right kind. The error says what is wrong; names outside the folder wrap kErrOutsideFolder.
base::Result<ReceiptRecord> parseReceipt(std::string_view text);

// Reads (at most kMaxReceiptBytes) and parses the receipt at `path`; open and read errors
// come back unchanged, so a caller can tell a missing receipt from a damaged one.
base::Result<ReceiptRecord> readReceipt(const std::string& path);

// Whether a file name is a receipt record's ("*.quira.json", any letter case).
bool isReceiptName(std::string_view name);

}  // namespace verify
