// The certificate builder: the repository's build script when it yields a real PDF, the
// built-in layout otherwise.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/result.h"
#include "pdfcert/certificate_input.h"

namespace pdfcert {

// A script result of this many bytes or fewer is not taken for a certificate.
inline constexpr size_t kMinScriptPDFBytes = 1000;

// The certificate PDF for one finished stamp. Script failures are never reported: the
// built-in layout is drawn instead, and only its writer's error can come back.
base::Result<std::string> Build(const CertificateInput& in);

// The lookup URL that the certificate shows: the caller's own one unless it is empty or
// names the internal tool server, else the public lookup URL.
std::string certificateLookupURL(const CertificateInput& in);

// Runs "node SCRIPT IN OUT" in a fresh temporary folder with `input` as IN, returning
// the bytes of OUT. The folder is removed on every path.
base::Result<std::string> buildWithNode(const nlohmann::json& input);

// The build script platform/registration-pdf/build.mjs, made absolute, or empty.
std::string findBuildScript();

}  // namespace pdfcert
