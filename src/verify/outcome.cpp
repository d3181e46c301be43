#include "verify/outcome.h"

namespace verify {

std::string_view verdictText(Verdict v) {
  switch (v) {
    case Verdict::Verified: return "verified";
    case Verdict::ReceiptMissing: return "receipt missing";
    case Verdict::ReceiptUnreadable: return "receipt unreadable";
    case Verdict::ReceiptRefused: return "receipt refused";
    case Verdict::ReceiptInconsistent: return "receipt inconsistent";
    case Verdict::DocumentMissing: return "document missing";
    case Verdict::DocumentUnreadable: return "document unreadable";
    case Verdict::DocumentChanged: return "document changed";
    case Verdict::CertificateMissing: return "certificate missing";
    case Verdict::CertificateNotMatching: return "certificate not matching";
    case Verdict::NotRegistered: return "not registered";
    case Verdict::NotCheckedOnline: return "not checked online";
  }
  return "unknown";
}

void Outcome::add(std::string name, bool ok, std::string detail, Verdict failure) {
  checks.push_back(Check{std::move(name), ok, std::move(detail), failure});
}

namespace {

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
  return c ? c->failure : Verdict::Verified;
}

std::string Outcome::reason() const {
  const Check* c = deciding(checks);
  return c ? c->detail : std::string();
}

}  // namespace verify
