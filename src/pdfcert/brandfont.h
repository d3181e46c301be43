// The optional brand title font: a TrueType face from the brand site's font folder,
// embedded as a Unicode font when switched on; Times bold otherwise.
#pragma once

#include <string>

#include "pdfcert/canvas.h"
#include "pdfcert/certificate_input.h"

namespace pdfcert {

inline constexpr const char* kBrandFamily = "QuiraBrand";
// The brand site's folder under "site" in the repository; its fonts are in "fonts".
inline constexpr const char* kBrandSiteFolder = "quira";

// The record's switch, else QUIRA_EMBED_BRAND_FONTS (1, on, yes or true, any case).
bool embedBrandFontsEnabled(const CertificateInput& in);
// QUIRA_BRAND_FONTS_DIR when it names a folder, else site/quira/fonts in the folders
// walked up from the working folder, else relative to it; empty when none exists.
std::string brandFontsDir();
// The face to use from a folder: Fraunces TrueType, other TrueType, Fraunces OpenType,
// other OpenType, each the first by name; empty when there is none.
std::string findBrandFaceFile(const std::string& dir);
// kBrandFamily when the brand face is registered in `pdf`, else empty (Times is used).
// Problems are logged on standard error and never stop the certificate.
std::string tryRegisterBrandTitleFont(Canvas& pdf, const CertificateInput& in);

}  // namespace pdfcert
