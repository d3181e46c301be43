#include "job/job.h"

#include <optional>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "base/version.h"
#include "folders/folders.h"
#include "hash/hash.h"
#include "job/leftovers.h"
#include "job/names.h"
#include "pdfcert/build.h"
#include "pdfcert/digests.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "platform/kill_point.h"
#include "textio/timefmt.h"

namespace job {

namespace {

constexpr unsigned kResultPerm = 0600;

// Where the results go and what they are called, decided before anything is written or the
// service is asked; a folder where the longest of their names would make a path past the
// system's limit is refused then, not once the receipt is paid for.
struct Names {
  std::string folder;
  std::string stem;         // of the record and the certificate, before any suffix
  std::string displayName;  // the copy's name, before any suffix
  std::string savePath;     // the copy's path when a Save As dialog chose it (replaced, never numbered)
};

base::Result<Names> resultNames(const Request& req) {
  Names n;
  if (!req.outPath.empty()) {
    n.folder = base::dirName(req.outPath);
    n.savePath = req.outPath;
    if (base::asciiLower(nameExtension(n.savePath)) != ".pdf") n.savePath += ".pdf";
    n.displayName = base::baseName(n.savePath);
    n.stem = userStem(n.displayName);
  } else {
    n.folder = req.outDir;
    if (n.folder.empty()) {
      auto def = folders::defaultOutDir();
      if (!def) return def.error();
      n.folder = *def;
    }
    n.stem = usableOnWindows(stemFromPath(req.source, req.nameOverride));
    if (!req.nameOverride.empty()) {
      n.displayName = base::baseName(req.nameOverride);
      if (nameExtension(n.displayName).empty()) n.displayName += nameExtension(req.source);
    } else {
      n.displayName = base::baseName(req.source);
    }
    if (n.displayName.empty() || n.displayName == ".") n.displayName = n.stem + ".pdf";
    n.displayName = usableOnWindows(n.displayName);
  }
  if (!platform::namesFit(n.folder, widestResultNames(n.displayName, n.savePath.empty(), n.stem))) {
    return base::errorf("the output folder {} is too deep: the results' paths there would pass the system's limit",
                        base::quote(n.folder));
  }
  return n;
}

// A run that got no receipt removes the copy it made and says which name it had.
base::Error withoutReceipt(const base::Error& cause, const std::string& copyPath, int number) {
  if (!copyPath.empty()) (void)platform::removePath(copyPath);
  platform::forgetOnInterrupt(copyPath);
  return base::Error::withPayload(cause.message(), NoReceipt{number}, cause);
}

base::Error receiptKept(const base::Error& cause, const ReceiptInHand& kept) {
  return base::Error::withPayload(cause.message(), kept, cause);
}

pdfcert::CertificateInput certificateInput(const ReceiptRecord& r) {
  pdfcert::CertificateInput in;
  in.documentName = r.documentName;
  in.sha256 = r.sha256;
  in.multihash = r.multihash;
  in.blake3 = r.blake3;
  in.blake3Multihash = r.blake3Multihash;
  in.receiptId = r.receiptID;
  in.createdAt = r.createdAt;
  in.merkle = r.merkle;
  in.scope = "global";
  in.sizeBytes = r.byteLength;
  in.embedBrandFonts = false;
  return in;
}

// The record first (once it is on the disk the receipt is safe, and `saved` is told), then
// the certificate.
base::Result<Result> writeResults(ReceiptInHand kept, const ReceiptSaved& saved = {}) {
  ReceiptRecord& rec = kept.record;
  const std::string& stem = kept.stem;
  const std::string certBase = certificateBase(stem, sanitizeReceiptId(rec.receiptID));
  if (rec.certificatePDF.empty()) rec.certificatePDF = certBase + ".pdf";
  if (kept.recordPath.empty()) {
    rec.savedAt = textio::rfc3339UTC(std::chrono::system_clock::now());
    auto path = writeExclusive(kept.folder, stem, kRecordExt, encodeReceipt(rec), /*flush=*/true);
    if (!path) return receiptKept(path.error(), kept);
    kept.recordPath = *path;
    if (saved) saved(kept);
  }
  platform::killPoint("stamp-record-written");

  if (!exists(base::joinPath({kept.folder, rec.certificatePDF}))) {
    auto certificate = pdfcert::build(certificateInput(rec));
    if (!certificate) return receiptKept(certificate.error(), kept);
    auto written = writeExclusive(kept.folder, certBase, ".pdf", *certificate, /*flush=*/false);
    if (!written) return receiptKept(written.error(), kept);
    if (base::baseName(*written) != rec.certificatePDF) {  // that name was taken meanwhile
      rec.certificatePDF = base::baseName(*written);
      if (base::Error e = platform::replaceFile(kept.recordPath, encodeReceipt(rec), kResultPerm)) {
        return receiptKept(e, kept);
      }
    }
  }
  platform::killPoint("stamp-certificate-written");
  return Result{kept.copyPath,   base::joinPath({kept.folder, rec.certificatePDF}),
                kept.recordPath, rec.receiptID,
                rec.sha256,      rec.multihash,
                rec.blake3,      rec.channel};
}

bool copyCovered(const std::string& path, const std::string& sha256) {
  if (path.empty() || !exists(path)) return false;
  auto digest = hash::fileSha256(path);
  return digest && *digest == sha256;
}

}  // namespace

base::Result<Result> run(const Request& req) {
  if (req.source.empty()) return base::Error("source PDF required");
  if (!req.client) return base::Error("client required");
  auto names = resultNames(req);
  if (!names) return names.error();
  const std::string& folder = names->folder;
  std::string stem = names->stem;
  if (base::Error e = platform::mkdirAll(folder, 0700)) return e;
  if (!req.folderSettled) settleLeftovers(folder);

  // The source is read once, straight into the copy: the copy is the document from here on.
  auto src = platform::File::open(req.source, platform::File::Mode::kRead);
  if (!src) return src.error();
  std::string copyPath;
  long long byteLength = 0;
  int number = 0;
  std::optional<CopyMarker> marker;  // a kill from when it is made on is settled by the next run
  {
    // Placing the copy and registering it with its marker is one step for Ctrl-C: an
    // interrupt between the two would leave a copy that nothing removes or settles. (One
    // that comes while the document is copied waits for the copy: a moment, for a PDF.)
    const platform::DeferInterrupt whilePlacing;
    if (!names->savePath.empty()) {
      copyPath = names->savePath;
      auto copied = replaceWithCopy(copyPath, *src);
      if (!copied) return copied.error();
      byteLength = *copied;
    } else {
      auto reserved = reserveOriginal(folder, names->displayName, stem, *src, req.reservedNumber);
      if (!reserved) return reserved.error();
      copyPath = reserved->copyPath;
      stem = reserved->stem;
      byteLength = reserved->byteLength;
      number = reserved->number;
    }
    (void)src->close();
    platform::killPoint("stamp-placed");
    marker.emplace(folder, base::baseName(copyPath));
    // An interrupt from here until the receipt comes removes the copy.
    platform::removeOnInterrupt(copyPath);
  }
  platform::killPoint("stamp-copied");
  const std::string displayName = base::baseName(copyPath);

  const hash::Progress onRead = [&](long long done) {
    platform::killPoint("stamp-hashing");
    if (req.onHash) req.onHash(done, byteLength);
  };
  auto sha256 = hash::fileSha256(copyPath, onRead);
  if (!sha256) return withoutReceipt(sha256.error(), copyPath, number);

  ReceiptRecord rec;
  rec.byteLength = byteLength;
  rec.channel = req.channel;
  rec.documentName = displayName;
  rec.helperVersion = base::kVersion;
  rec.multihash = pdfcert::contentMultihash(*sha256);
  rec.originalFile = displayName;
  rec.sha256 = *sha256;
  rec.blake3 = base::trimSpace(req.blake3);
  if (!rec.blake3.empty()) rec.blake3Multihash = pdfcert::contentBlake3Multihash(rec.blake3);

  quiraapi::Client c = *req.client;
  c.channel = req.channel;
  platform::killPoint("stamp-asking");
  auto receipt = c.stamp(*sha256, displayName);
  if (!receipt) return withoutReceipt(receipt.error(), copyPath, number);
  // The receipt is paid for: an interrupt now waits until its results are written, and the
  // caller reports it (platform::interruptPending).
  platform::DeferInterrupt whileWriting("");
  whileWriting.dismiss();
  platform::forgetOnInterrupt(copyPath);
  platform::killPoint("stamp-answered");
  if (receipt->receiptId.empty()) {
    return withoutReceipt(base::Error("stamp returned empty receipt id"), copyPath, number);
  }
  if (const std::string echoed = base::asciiLower(base::trimSpace(receipt->answeredDigest));
      !echoed.empty() && echoed != *sha256) {
    return withoutReceipt(base::errorf("the service's receipt {} is for another document (SHA-256 {}, this "
                                       "document's is {}); nothing was written under it",
                                       receipt->receiptId, echoed, *sha256),
                          copyPath, number);
  }
  rec.baseUrl = receipt->baseUrl;
  rec.createdAt = receipt->createdAt;
  rec.merkle = receipt->merkle;
  rec.receiptID = receipt->receiptId;
  return writeResults(ReceiptInHand{std::move(rec), folder, copyPath, "", stem}, req.onReceiptSaved);
}

base::Result<Result> finish(const ReceiptInHand& kept, const std::string& document) {
  // A run settling the folder may be finishing the same receipt from the copy's marker: the
  // marker's lock lets one of them write, and the other finds the results written.
  platform::FileLock marker = holdMarker(kept.folder, base::baseName(kept.copyPath));
  auto done = finishHoldingMarker(kept, document);
  if (done && marker.held()) marker.removeAndRelease();
  return done;
}

base::Result<Result> finishHoldingMarker(const ReceiptInHand& kept, const std::string& document) {
  ReceiptInHand next = kept;
  if (next.stem.empty()) next.stem = usableOnWindows(stemFromPath(next.record.originalFile, ""));
  if (!copyCovered(next.copyPath, next.record.sha256)) {
    if (base::Error e = platform::mkdirAll(next.folder, 0700)) return receiptKept(e, kept);
    auto src = platform::File::open(document, platform::File::Mode::kRead);
    if (!src) return receiptKept(src.error(), kept);
    auto placed = placeCopy(next.folder, next.record.originalFile, *src);
    (void)src->close();
    if (!placed) return receiptKept(placed.error(), kept);
    if (!copyCovered(*placed, next.record.sha256)) {
      (void)platform::removePath(*placed);
      return receiptKept(base::errorf("{} is not the document receipt {} covers", document, kept.record.receiptID),
                         kept);
    }
    next.copyPath = *placed;
    next.record.originalFile = next.record.documentName = base::baseName(*placed);
    if (!next.recordPath.empty()) {
      if (base::Error e = platform::replaceFile(next.recordPath, encodeReceipt(next.record), kResultPerm)) {
        return receiptKept(e, next);
      }
    }
  }
  return writeResults(std::move(next));
}

}  // namespace job
