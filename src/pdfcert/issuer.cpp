#include "pdfcert/issuer.h"

#include "base/text.h"
#include "pdfcert/builtin.h"

namespace pdfcert {

std::string issuerName() { return builtin::kIssuerName; }
std::string issuerHomeURL() { return builtin::kIssuerHome; }
std::string toolServerHost() { return base::toLower(builtin::kToolServerHost); }

std::string hostOf(const std::string& url) {
  std::string rest = url;
  if (const size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    return close == std::string::npos ? rest.substr(1) : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

}  // namespace pdfcert
