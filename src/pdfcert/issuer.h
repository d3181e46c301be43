// Who issues the certificate and where its links point: built-in values fixed when the
// program is built. The explorer base URL also follows QUIRA_EXPLORER_BASE (origins).
#pragma once

#include <string>

namespace pdfcert {

std::string issuerName();     // footer: "NAME · "
std::string issuerHomeURL();  // footer link
// The internal tool server's host; a caller's lookup URL that names it is not public and
// is replaced by the public lookup URL.
std::string toolServerHost();

}  // namespace pdfcert
