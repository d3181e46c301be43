/*
 * Produces the certificate pdf for a CertificateInput. scriptInput turns the record into the JSON
 * that the build script reads, and runBuildScript runs that script under node in a throwaway
 * folder. build accepts the script's output only when it is larger than kMinScriptPDFBytes;
 * otherwise buildFallbackPDF draws the built-in layout. Both paths get the same defaults from
 * documentNameOf, scopeOf, merkleOf and certificateLookupURL.
 */
#include "pdfcert/build.h"

#include <exception>
#include <vector>

#include "base/json_out.h"
#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "base/unicode.h"
#include "folders/folders.h"
#include "pdfcert/digests.h"
#include "pdfcert/fallback.h"
#include "pdfcert/issuer.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"

namespace pdfcert {

namespace {

// Unicode simple upper-casing of every code point.
std::string toUpper(std::string_view s) {
  // Walks the text one code point at a time. A byte sequence that does not decode is copied
  // unchanged with its reported length, so malformed input passes through instead of being
  // dropped; for example, "global" becomes "GLOBAL".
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

// Removes the temporary folder and its contents whenever runBuildScript returns, on the early
// error returns as well as after the output is read. Copying is disabled, so the removal runs only
// once.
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
  // Mode 0600 limits in.json to the owning user, and kTruncate discards anything already at the
  // path.
  auto f = platform::File::open(path, platform::File::Mode::kTruncate, 0600);
  if (!f) return f.error();
  base::Error err = f->write(data);
  // A close failure is reported only when the write itself succeeded, so the first error wins.
  if (base::Error closeErr = f->close(); !err) err = closeErr;
  return err;
}

// This process's environment without the signing key, which a script has no use for.
std::vector<std::string> environmentWithoutSecrets() {
  std::vector<std::string> env = platform::environment();
  // The name is the part before the first '=', or the whole entry when there is none. It is
  // compared lower-cased, so the name is removed whatever its letter case.
  std::erase_if(env, [](const std::string& e) { return base::asciiLower(e.substr(0, e.find('='))) == "rarezu_token"; });
  return env;
}

std::string documentNameOf(const CertificateInput& in) {
  return in.documentName.empty() ? "(digest only)" : in.documentName;
}

std::string scopeOf(const CertificateInput& in) {
  // For example, " global " becomes "GLOBAL", and a blank scope also gives "GLOBAL".
  std::string scope = toUpper(base::trimSpace(in.scope));
  return scope.empty() ? "GLOBAL" : scope;
}

std::string merkleOf(const CertificateInput& in) {
  return in.merkle.empty() ? "See ledger lookup via receipt CID" : in.merkle;
}

}  // namespace

std::string certificateLookupURL(const CertificateInput& in) {
  // The host test is a case-insensitive substring search over the whole URL. An explicit URL that
  // mentions the tool server anywhere is therefore replaced by lookupUrl of the digest and
  // receipt.
  if (in.explicitLookupUrl.empty() || base::toLower(in.explicitLookupUrl).find(toolServerHost()) != std::string::npos) {
    return lookupUrl(in.sha256, in.receiptId);
  }
  return in.explicitLookupUrl;
}

nlohmann::json scriptInput(const CertificateInput& in) {
  const ResolvedDigests d = resolveDigests(in);
  nlohmann::json input = {
      {"created_at", in.createdAt}, {"file", documentNameOf(in)}, {"lookup_url", certificateLookupURL(in)},
      {"merkle", merkleOf(in)},     {"receipt_id", in.receiptId}, {"scope", scopeOf(in)},
      {"sha256", in.sha256},        {"size_bytes", in.sizeBytes},
  };
  // Optional digests are added only when they are known, so the script sees the key as absent
  // rather than as an empty string.
  if (!d.blake3Hex.empty()) input["blake3"] = d.blake3Hex;
  if (!d.blake3Multihash.empty()) input["blake3_multihash"] = d.blake3Multihash;
  if (!d.contentMultihash.empty()) input["multihash"] = d.contentMultihash;
  return input;
}

base::Result<std::string> build(const CertificateInput& in) {
  // A failed run and an output of 1000 bytes or fewer are treated alike: the script's error is
  // dropped and the built-in layout is drawn.
  if (auto pdf = buildWithNode(scriptInput(in)); pdf && pdf->size() > kMinScriptPDFBytes) return std::move(*pdf);
  return buildFallbackPDF(documentNameOf(in), in.createdAt, scopeOf(in), merkleOf(in), in, certificateLookupURL(in));
}

base::Result<std::string> buildWithNode(const nlohmann::json& input) {
  const std::string script = findBuildScript();
  if (script.empty()) return base::Error("registration-pdf build.mjs not found");
  return runBuildScript(script, input, kScriptTimeLimit);
}

base::Result<std::string> runBuildScript(const std::string& script, const nlohmann::json& input,
                                         std::chrono::milliseconds timeLimit) {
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

  // node comes from an absolute PATH folder (never the working folder); the script sees
  // no signing key and gets a time limit, after which the built-in layout is drawn.
  auto node = platform::lookPath("node");
  if (!node) return base::wrapf(node.error(), "node build.mjs: {} ()", node.error());
  platform::ProcessSpec proc;
  proc.argv = {*node, script, inPath, outPath};
  proc.dir = base::dirName(script);
  proc.env = environmentWithoutSecrets();
  proc.discardOutput = true;
  proc.timeLimit = timeLimit;
  auto run = platform::runProcess(proc);
  if (!run) return base::wrapf(run.error(), "node build.mjs: {} ()", run.error());
  // A timeout takes precedence over the exit code; otherwise exitStatusError turns the exit code
  // into the status.
  const base::Error status = run->timedOut ? base::Error("time limit of " + base::duration(timeLimit) + " exceeded")
                                           : platform::exitStatusError(run->exitCode);
  if (status) {
    return base::wrapf(status, "node build.mjs: {} ({})", status, run->err);
  }
  // out.pdf is read before removeDir's destructor runs, so its bytes are returned even though the
  // folder is deleted right after.
  return platform::readFile(outPath);
}

std::string findBuildScript() {
  auto exe = platform::executablePath();
  // When the executable path is unknown, an empty folder is passed to the candidate list. The
  // first candidate that exists as a file and can be made absolute is returned.
  for (const std::string& c : folders::buildScriptCandidates(exe ? base::dirName(*exe) : "")) {
    const auto info = platform::fileStatus(c);
    if (!info || info->isDir) continue;
    if (auto abs = platform::absPath(c)) return *abs;
  }
  return "";
}

}  // namespace pdfcert
