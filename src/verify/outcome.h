// What checking one stamped document found: each check with its finding, and the verdict
// that the most serious failed check gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verify {

// In order of precedence: when several checks fail, the first of them in this order is
// the verdict (a receipt that cannot be read says more than the checks it prevents).
enum class Verdict {
  kVerified,
  kReceiptMissing,
  kReceiptUnreadable,
  kReceiptRefused,       // it names a path outside its folder
  kReceiptInconsistent,  // its multihash is not the multihash of its own digest
  kDocumentMissing,
  kDocumentUnreadable,
  kDocumentChanged,
  kCertificateMissing,
  kCertificateNotMatching,
  kNotRegistered,     // the service does not know the digest
  kNotCheckedOnline,  // the service could not be asked: network failure, refusal, error
};

// "verified", "receipt missing", "document changed", "certificate not matching", ...
std::string_view verdictText(Verdict v);

struct Check {
  std::string name;  // "receipt", "document", "sha256", "multihash", "byte_length", ...
  bool ok = false;
  std::string detail;
  Verdict failure = Verdict::kVerified;  // the verdict this check gives when it fails
};

// The --online part: what the service said, or the public page to open instead.
struct OnlineAnswer {
  enum class Status { kRegistered, kNotRegistered, kUnreachable, kNotAsked };
  Status status = Status::kNotAsked;
  std::string detail;
  std::string lookupURL;                // the public lookup page of the receipt
  std::vector<std::string> receiptIDs;  // the service's receipts for the digest
};

struct Outcome {
  std::string document;     // path of the document checked (may be empty)
  std::string receipt;      // path of its receipt (empty when none was found)
  std::string certificate;  // path of the certificate the receipt names
  std::string receiptID;
  std::string createdAt;
  std::string sha256;  // the document's digest as computed here; empty when not hashed
  std::vector<Check> checks;
  std::optional<OnlineAnswer> online;

  void add(std::string name, bool ok, std::string detail, Verdict failure);
  Verdict verdict() const;
  bool verified() const { return verdict() == Verdict::kVerified; }
  // The detail of the check that decided the verdict; empty when verified.
  std::string reason() const;
};

}  // namespace verify
