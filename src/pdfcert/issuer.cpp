/*
 * Hands out the built-in issuer name, home URL and tool server host, the host lower-cased.
 */
#include "pdfcert/issuer.h"

#include "base/text.h"
#include "pdfcert/builtin.h"

namespace pdfcert {

std::string issuerName() { return builtin::kIssuerName; }
std::string issuerHomeURL() { return builtin::kIssuerHome; }
std::string toolServerHost() { return base::toLower(builtin::kToolServerHost); }

}  // namespace pdfcert
