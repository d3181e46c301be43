/*
 * Turns a document's checks into one verdict: each failed check proposes its own Verdict, and the
 * one earliest in the enum's order decides both the verdict and the reason shown.
 */
#include "verify/outcome.h"

namespace verify {

std::string_view verdictText(Verdict v) {
  switch (v) {
    case Verdict::kVerified: return "verified";
    case Verdict::kReceiptMissing: return "receipt missing";
    case Verdict::kReceiptUnreadable: return "receipt unreadable";
    case Verdict::kReceiptRefused: return "receipt refused";
    case Verdict::kReceiptInconsistent: return "receipt inconsistent";
    case Verdict::kDocumentMissing: return "document missing";
    case Verdict::kDocumentUnreadable: return "document unreadable";
    case Verdict::kDocumentChanged: return "document changed";
    case Verdict::kCertificateMissing: return "certificate missing";
    case Verdict::kCertificateNotMatching: return "certificate not matching";
    case Verdict::kNotRegistered: return "not registered";
    case Verdict::kNotCheckedOnline: return "not checked online";
  }
  // Reached only for a value outside the enumerators, since every named one returns above.
  return "unknown";
}

void Outcome::add(std::string name, bool ok, std::string detail, Verdict failure) {
  checks.push_back(Check{std::move(name), ok, std::move(detail), failure});
}

namespace {

// Null when nothing failed; strict < keeps the first of equally serious failures, so failed sha256
// and byte_length (both DocumentChanged) plus certificate (CertificateMissing) give the sha256
// check.
const Check* deciding(const std::vector<Check>& checks) {
  const Check* worst = nullptr;
  for (const Check& c : checks) {
    if (!c.ok && (worst == nullptr || c.failure < worst->failure)) worst = &c;
  }
  return worst;
}

}  // namespace

Verdict Outcome::verdict() const {
  const Check* c = deciding(checks);
  return c ? c->failure : Verdict::kVerified;
}

std::string Outcome::reason() const {
  const Check* c = deciding(checks);
  return c ? c->detail : std::string();
}

}  // namespace verify
