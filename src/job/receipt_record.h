// The receipt record: the JSON object a stamp writes beside the copy of the document and
// its certificate (STEM.quira.json), and the one reading of it. A held job whose results
// are not written yet keeps the same record in its sidecar.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace job {

struct ReceiptRecord {
  std::string baseUrl;
  long long byteLength = 0;
  std::string certificatePDF;  // a file name in the record's folder
  std::string channel;
  std::string createdAt;
  std::string documentName;
  std::string helperVersion;
  std::string merkle;
  std::string multihash;
  std::string originalFile;  // a file name in the record's folder
  std::string receiptID;
  std::string savedAt;
  std::string sha256;  // lower-case hex
  std::string status = "ok";
  std::string blake3;  // both optional
  std::string blake3Multihash;
};

// The record's text: keys sorted, two-blank indentation, HTML-safe escaping.
std::string encodeReceipt(const ReceiptRecord& r);

// Wrapped by the error of a record that names a path outside its folder.
extern const base::Error kErrOutsideFolder;

// Whether `name` is one file name that stays in its folder: not empty, not "." or "..",
// no separator of either system, no NUL, no drive prefix.
bool isSiblingName(std::string_view name);

// Checks a record's text: a JSON object with every member a record has, of the right
// kind, status "ok". The error says what is wrong; names outside the folder wrap
// kErrOutsideFolder.
base::Result<ReceiptRecord> parseReceipt(std::string_view text);

}  // namespace job
