#include "job/job.h"

#include <nlohmann/json.hpp>

#include "base/json_out.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/version.h"
#include "folders/folders.h"
#include "hash/hash.h"
#include "job/names.h"
#include "pdfcert/build.h"
#include "pdfcert/digests.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "textio/timefmt.h"

namespace job {

namespace {

std::string receiptRecord(const quiraapi::Receipt& receipt, const std::string& blake3,
                          const std::string& blake3Multihash, long long byteLength, const std::string& certificateName,
                          const auth::Channel& channel, const std::string& displayName, const std::string& multihash,
                          const std::string& sha256) {
  nlohmann::json r = {
      {"base_url", receipt.baseUrl},
      {"byte_length", byteLength},
      {"certificate_pdf", certificateName},
      {"channel", channel},
      {"created_at", receipt.createdAt},
      {"document_name", displayName},
      {"helper_version", base::kVersion},
      {"merkle", receipt.merkle},
      {"multihash", multihash},
      {"original_file", displayName},
      {"receipt_id", receipt.receiptId},
      {"saved_at", textio::rfc3339UTC(std::chrono::system_clock::now())},
      {"sha256", sha256},
      {"status", "ok"},
  };
  if (!blake3.empty()) r["blake3"] = blake3;
  if (!blake3Multihash.empty()) r["blake3_multihash"] = blake3Multihash;
  return base::jsonText(r, "  ");
}

}  // namespace

base::Result<Result> run(const std::string& source, const std::string& outDir, const std::string& nameOverride,
                         const std::string& explicitOutPath, const auth::Channel& channel,
                         const quiraapi::Client* client, const std::string& blake3, const HashProgress& onHash) {
  if (source.empty()) return base::Error("source PDF required");
  if (!client) return base::Error("client required");

  std::string folder = outDir;
  if (!explicitOutPath.empty()) {
    folder = base::dirName(explicitOutPath);
  } else if (folder.empty()) {
    auto def = folders::defaultOutDir();
    if (!def) return def.error();
    folder = *def;
  }
  if (base::Error e = platform::mkdirAll(folder, 0700)) return e;

  std::string stem = stemFromPath(source, nameOverride);
  std::string displayName;
  if (!nameOverride.empty()) {
    displayName = base::baseName(nameOverride);
    if (nameExtension(displayName).empty()) displayName += nameExtension(source);
  } else {
    displayName = base::baseName(source);
  }
  if (displayName.empty() || displayName == ".") displayName = stem + ".pdf";

  // The source is read once, straight into the copy: the copy is the document from here on.
  auto src = platform::File::open(source, platform::File::Mode::kRead);
  if (!src) return src.error();

  std::string copyPath;
  long long byteLength = 0;
  if (!explicitOutPath.empty()) {
    copyPath = explicitOutPath;
    if (base::asciiLower(nameExtension(copyPath)) != ".pdf") copyPath += ".pdf";
    stem = userStem(base::baseName(copyPath));
    auto copied = replaceWithCopy(copyPath, *src);
    if (!copied) return copied.error();
    byteLength = *copied;
  } else {
    auto reserved = reserveOriginal(folder, displayName, stem, *src);
    if (!reserved) return reserved.error();
    copyPath = reserved->copyPath;
    stem = reserved->stem;
    byteLength = reserved->byteLength;
  }
  (void)src->close();
  displayName = base::baseName(copyPath);

  hash::Progress onRead;
  if (onHash) onRead = [&](long long done) { onHash(done, byteLength); };
  auto sha256 = hash::fileSha256(copyPath, onRead);
  if (!sha256) return sha256.error();
  const std::string multihash = pdfcert::contentMultihash(*sha256);
  const std::string blake3Hex = base::trimSpace(blake3);
  const std::string blake3Multihash = blake3Hex.empty() ? "" : pdfcert::contentBlake3Multihash(blake3Hex);

  quiraapi::Client c = *client;
  c.channel = channel;
  auto receipt = c.stamp(*sha256, displayName);
  if (!receipt) return receipt.error();
  if (receipt->receiptId.empty()) return base::Error("stamp returned empty receipt id");

  pdfcert::CertificateInput in;
  in.documentName = displayName;
  in.sha256 = *sha256;
  in.multihash = multihash;
  in.blake3 = blake3Hex;
  in.blake3Multihash = blake3Multihash;
  in.receiptId = receipt->receiptId;
  in.createdAt = receipt->createdAt;
  in.merkle = receipt->merkle;
  in.scope = "global";
  in.sizeBytes = byteLength;
  in.embedBrandFonts = false;
  auto certificate = pdfcert::build(in);
  if (!certificate) return certificate.error();
  // The service has stamped (and charged) by now: the name must not fail for its length.
  auto certPath =
      writeExclusive(folder, certificateBase(stem, sanitizeReceiptId(receipt->receiptId)), ".pdf", *certificate);
  if (!certPath) return certPath.error();

  const std::string record = receiptRecord(*receipt, blake3Hex, blake3Multihash, byteLength, base::baseName(*certPath),
                                           channel, displayName, multihash, *sha256);
  auto recordPath = writeExclusive(folder, stem, kRecordExt, record);
  if (!recordPath) return recordPath.error();

  return Result{copyPath, *certPath, *recordPath, receipt->receiptId, *sha256, multihash, blake3Hex, channel};
}

}  // namespace job
