// The certificate builder: the repository's build script when it yields a real pdf, the
// built-in layout otherwise.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "pdfcert/certificate_input.h"

namespace pdfcert {

// A script result of this many bytes or fewer is not taken for a certificate.
inline constexpr size_t kMinScriptPDFBytes = 1000;
// A script still running after this long is ended, and the built-in layout drawn.
inline constexpr std::chrono::seconds kScriptTimeLimit{60};

// The certificate pdf for one finished stamp. Script failures are never reported: the
// built-in layout is drawn instead, and only its writer's error can come back.
base::Result<std::string> build(const CertificateInput& in);

// The map the build script reads as in.json: the record's facts with their defaults
// (document name, scope, merkle text), the lookup URL, and the digests that are known.
nlohmann::json scriptInput(const CertificateInput& in);

// The lookup URL that the certificate shows: the caller's own one unless it is empty or
// names the internal tool server, else the public lookup URL.
std::string certificateLookupURL(const CertificateInput& in);

// runBuildScript with the script findBuildScript finds and kScriptTimeLimit.
base::Result<std::string> buildWithNode(const nlohmann::json& input);
// Runs "node SCRIPT IN OUT" in a fresh temporary folder with `input` as IN, returning
// the bytes of OUT. node is the one in an absolute PATH folder; the script runs in its own
// folder without RAREZU_TOKEN in its environment, its standard output discarded, and is
// ended (with everything it started) after timeLimit. The temporary folder is removed on
// every path.
base::Result<std::string> runBuildScript(const std::string& script, const nlohmann::json& input,
                                         std::chrono::milliseconds timeLimit);

// Where the build script may be, in order: EXE_DIR/registration-pdf/build.mjs,
// EXE_DIR/../registration-pdf/build.mjs, and on macOS the install location. Only places
// the program was installed from: never the working folder or anything found through it,
// which a downloaded folder could fill with code that would run with the user's rights.
std::vector<std::string> buildScriptCandidates(const std::string& exeDir);
// The first candidate for the running executable that is a file, made absolute, or empty.
std::string findBuildScript();

}  // namespace pdfcert
