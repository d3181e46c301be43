#include "pdfcert/build.h"

#include <exception>
#include <vector>

#include "base/json_out.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/unicode.h"
#include "pdfcert/digests.h"
#include "pdfcert/fallback.h"
#include "pdfcert/issuer.h"
#include "pdfcert/walk.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"

namespace pdfcert {

namespace {

// Unicode simple upper-casing of every code point.
std::string toUpper(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const base::Rune r = base::decodeRune(s, i);
    if (r.valid) {
      base::appendRune(out, base::unicode::simpleUpper(r.cp));
    } else {
      out.append(s.substr(i, static_cast<size_t>(r.len)));
    }
    i += static_cast<size_t>(r.len);
  }
  return out;
}

class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit() { platform::removeAll(path_); }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

base::Error writePrivate(const std::string& path, const std::string& data) {
  auto f = platform::File::open(path, platform::File::Mode::Truncate, 0600);
  if (!f) return f.error();
  base::Error err = f->write(data);
  if (base::Error closeErr = f->close(); !err) err = closeErr;
  return err;
}

}  // namespace

std::string certificateLookupURL(const CertificateInput& in) {
  if (in.ExplicitLookupURL.empty() || base::toLower(in.ExplicitLookupURL).find(toolServerHost()) != std::string::npos) {
    return LookupURL(in.SHA256, in.ReceiptID);
  }
  return in.ExplicitLookupURL;
}

base::Result<std::string> Build(const CertificateInput& in) {
  const std::string lookupURL = certificateLookupURL(in);
  const ResolvedDigests d = ResolveDigests(in);
  const std::string documentName = in.DocumentName.empty() ? "(digest only)" : in.DocumentName;
  std::string scope = toUpper(base::trimSpace(in.Scope));
  if (scope.empty()) scope = "GLOBAL";
  const std::string merkle = in.Merkle.empty() ? "See ledger lookup via receipt CID" : in.Merkle;

  nlohmann::json input = {
      {"created_at", in.CreatedAt}, {"file", documentName}, {"lookup_url", lookupURL}, {"merkle", merkle},
      {"receipt_id", in.ReceiptID}, {"scope", scope},       {"sha256", in.SHA256},     {"size_bytes", in.SizeBytes},
  };
  if (!d.blake3Hex.empty()) input["blake3"] = d.blake3Hex;
  if (!d.blake3Multihash.empty()) input["blake3_multihash"] = d.blake3Multihash;
  if (!d.contentMultihash.empty()) input["multihash"] = d.contentMultihash;

  if (auto pdf = buildWithNode(input); pdf && pdf->size() > kMinScriptPDFBytes) return std::move(*pdf);
  return buildFallbackPDF(documentName, in.CreatedAt, scope, merkle, in, lookupURL);
}

base::Result<std::string> buildWithNode(const nlohmann::json& input) {
  const std::string script = findBuildScript();
  if (script.empty()) return base::Error("registration-pdf build.mjs not found");
  auto dir = platform::makeTempDir(platform::tempDir(), "quira-regpdf-*");
  if (!dir) return dir.error();
  RemoveOnExit removeDir(*dir);

  std::string text;
  try {
    text = base::jsonText(input);
  } catch (const std::exception& e) {
    return base::Error(std::string("json: ") + e.what());
  }
  const std::string inPath = base::joinPath({*dir, "in.json"});
  const std::string outPath = base::joinPath({*dir, "out.pdf"});
  if (base::Error err = writePrivate(inPath, text)) return err;

  platform::ProcessSpec proc;
  proc.argv = {"node", script, inPath, outPath};
  proc.dir = base::dirName(script);
  auto run = platform::runProcess(proc);
  if (!run) return base::wrapf(run.error(), "node build.mjs: {} ()", run.error());
  if (base::Error status = platform::exitStatusError(run->exitCode)) {
    return base::wrapf(status, "node build.mjs: {} ({})", status, run->err);
  }
  return platform::readFile(outPath);
}

std::string findBuildScript() {
  const std::string rel = base::joinPath({"platform", "registration-pdf", "build.mjs"});
  std::vector<std::string> candidates;
  for (const std::string& dir : upwardDirs(false)) candidates.push_back(base::joinPath({dir, rel}));
  candidates.push_back(rel);
  if (auto exe = platform::executablePath()) {
    const std::string e = base::dirName(*exe);
    candidates.push_back(base::joinPath({e, "registration-pdf", "build.mjs"}));
    candidates.push_back(base::joinPath({e, "..", "registration-pdf", "build.mjs"}));
    candidates.push_back(base::joinPath({e, rel}));
    candidates.push_back(base::joinPath({e, "..", rel}));
    candidates.push_back(base::joinPath({e, "..", "..", rel}));
  }
  candidates.push_back("/Library/Application Support/Quira/DodurOdodu/registration-pdf/build.mjs");
  for (const std::string& c : candidates) {
    const auto info = platform::fileStatus(c);
    if (!info || info->isDir) continue;
    if (auto abs = platform::absPath(c)) return *abs;
  }
  return "";
}

}  // namespace pdfcert
