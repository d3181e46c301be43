// The built-in certificate layout: one US Letter page drawn by the program itself when
// no build script result is accepted.
#pragma once

#include <string>

#include "base/result.h"
#include "pdfcert/certificate_input.h"

namespace pdfcert {

// The text, or "—" when it is empty.
std::string orDash(const std::string& s);

// The banner title: the final label with the merkle text's block number when that is a
// whole number of at least 1, else with the placeholder "#N".
std::string finalBannerTitle(const std::string& merkle);

// Draws the certificate. documentName, scope and merkle already carry their defaults;
// createdAt may be empty. The only error is the pdf writer's from its output step.
base::Result<std::string> buildFallbackPDF(const std::string& documentName, const std::string& createdAt,
                                           const std::string& scope, const std::string& merkle,
                                           const CertificateInput& in, const std::string& lookupURL);

}  // namespace pdfcert
