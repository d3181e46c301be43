/*
 * Checks stamped documents against their receipt records and certificates, building one Outcome
 * per check from named pass-or-fail entries. checkPath sends a folder to a worker pool, where each
 * receipt becomes a task. Any other path goes to checkReceipt, if it is a receipt name, or to
 * checkDocument. Both follow the same sequence: read the receipt, hash the document, compare the
 * digest and length, and inspect the certificate's lookup link. finish then adds an optional
 * online lookup for outcomes that passed. Certificates in a folder with no receipt naming them get
 * outcomes of their own. A cache indexes one folder's receipts by digest at a time.
 */
#include "verify/checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "hash/hash.h"
#include "job/names.h"
#include "pdfcert/digests.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "verify/lookup_link.h"
#include "verify/online.h"
#include "verify/pdf_links.h"
#include "verify/receipt.h"
#include "verify/regular_file.h"

namespace verify {

namespace {

// A certificate is one page of about 20 KB; a file far larger is not one, and the pdf
// reader is never set to work through it.
constexpr long long kMaxCertificateBytes = 64LL << 20;
// More workers than this gain nothing: the checks then wait on the disk.
constexpr unsigned kMaxWorkers = 4;

// A document's digest and the number of bytes it covers.
struct Digest {
  std::string sha256;
  long long bytes = 0;
};

// A stamp's certificate by its name: STEM-quira-timestamp-RECEIPT[-N].pdf.
bool isCertificateName(const std::string& name) {
  const std::string lower = base::toLower(name);
  return lower.find(job::kCertificateMarker) != std::string::npos && lower.ends_with(".pdf");
}

std::string shortDigest(const std::string& hex) { return hex.size() > 12 ? hex.substr(0, 12) + "\u2026" : hex; }

std::optional<Digest> hashDocument(Outcome& o, const std::string& path, const Options& opts) {
  // Every failure records one failing "document" entry and returns nothing. A missing file is told
  // apart from one that cannot be read.
  auto fail = [&](const base::Error& err) {
    o.add("document", false, err.message(),
          platform::isNotExistError(err) ? Verdict::kDocumentMissing : Verdict::kDocumentUnreadable);
    return std::nullopt;
  };
  auto info = regularFile(path);
  if (!info) return fail(info.error());
  // The length is counted from the very reads that are hashed, so the two always describe
  // one content, even when the file changes meanwhile.
  Digest d;
  // The progress total is the size from the earlier stat, so progress can end above or below it if
  // the file changes during hashing.
  auto sha256 = hash::fileSha256(path, [&, total = info->size](long long done) {
    d.bytes = done;
    if (opts.progress) opts.progress(path, done, total);
  });
  if (!sha256) return fail(sha256.error());
  d.sha256 = *sha256;
  o.sha256 = d.sha256;
  o.add("document", true, fmt::format("{} bytes hashed", d.bytes), Verdict::kDocumentUnreadable);
  return d;
}

void receiptFailed(Outcome& o, const base::Error& err) {
  Verdict v = Verdict::kReceiptUnreadable;
  if (platform::isNotExistError(err)) v = Verdict::kReceiptMissing;
  // A refusal for being outside the folder is checked last, so it wins over the other two
  // verdicts.
  if (base::is(err, kErrOutsideFolder)) v = Verdict::kReceiptRefused;
  o.add("receipt", false, err.message(), v);
}

void takeReceipt(Outcome& o, const ReceiptRecord& r) {
  o.receiptID = r.receiptID;
  o.createdAt = r.createdAt;
  o.add("receipt", true, "a receipt record with every member", Verdict::kReceiptUnreadable);
  // The multihash is derived from the record's own sha256 and compared with the record's trimmed
  // multihash. A mismatch marks the receipt inconsistent in itself, whatever the document is.
  const std::string derived = pdfcert::contentMultihash(r.sha256);
  const bool agrees = base::trimSpace(r.multihash) == derived;
  o.add("multihash", agrees,
        agrees ? "agrees with the receipt's sha256"
               : fmt::format("the receipt's multihash {} is not {}, the multihash of its sha256",
                             base::quote(r.multihash), derived),
        Verdict::kReceiptInconsistent);
}

void compareDocument(Outcome& o, const ReceiptRecord& r, const Digest& d) {
  const bool same = d.sha256 == r.sha256;
  o.add("sha256", same,
        same ? "the document's SHA-256 is the receipt's"
             : fmt::format("the document's SHA-256 is {}, the receipt's {}", shortDigest(d.sha256),
                           shortDigest(r.sha256)),
        Verdict::kDocumentChanged);
  // Both digest and length are checked and recorded separately, so a report can show both
  // differences at once.
  const bool sameLength = d.bytes == r.byteLength;
  o.add("byte_length", sameLength,
        sameLength ? fmt::format("{} bytes, as the receipt says", d.bytes)
                   : fmt::format("the document has {} bytes, the receipt says {}", d.bytes, r.byteLength),
        Verdict::kDocumentChanged);
}

void compareCertificate(Outcome& o, const ReceiptRecord& r, const std::string& folder) {
  o.certificate = base::joinPath({folder, r.certificatePDF});
  // The size cap keeps the PDF reader away from files far larger than a certificate. A file that
  // cannot be read, other than a missing one, counts as not matching.
  auto pdf = readRegular(o.certificate, kMaxCertificateBytes);
  if (!pdf) {
    const bool missing = platform::isNotExistError(pdf.error());
    o.add("certificate", false, pdf.error().message(),
          missing ? Verdict::kCertificateMissing : Verdict::kCertificateNotMatching);
    return;
  }
  auto uris = linkUris(*pdf, o.certificate);
  if (!uris) {
    o.add("certificate", false, uris.error().message(), Verdict::kCertificateNotMatching);
    return;
  }
  o.add("certificate", true, "a readable PDF", Verdict::kCertificateNotMatching);

  const std::string wantID = base::trimSpace(r.receiptID);
  std::optional<LookupLink> first;
  // The first link that carries both the receipt id and the digest passes at once. Links that
  // cannot be parsed are ignored.
  for (const std::string& uri : *uris) {
    auto link = parseLookupLink(uri);
    if (!link) continue;
    if (link->receiptID == wantID && link->sha256 == r.sha256) {
      o.add("certificate_link", true, "its lookup link carries the receipt id and the digest",
            Verdict::kCertificateNotMatching);
      return;
    }
    // Only the first parseable link is kept, to explain the failure if no link matches.
    if (!first) first = link;
  }
  std::string detail = "the certificate has no lookup link";
  if (first) {
    std::vector<std::string> diffs;
    if (first->receiptID != wantID) {
      diffs.push_back(fmt::format("receipt {} instead of {}", base::quote(first->receiptID), base::quote(wantID)));
    }
    if (first->sha256 != r.sha256) {
      diffs.push_back(fmt::format("SHA-256 {} instead of {}", shortDigest(first->sha256), shortDigest(r.sha256)));
    }
    // Example: with the right id but another digest, the text reads "its lookup link carries
    // SHA-256 <12 hex>… instead of <12 hex>…".
    detail = "its lookup link carries " + base::join(diffs, " and ");
  }
  o.add("certificate_link", false, detail, Verdict::kCertificateNotMatching);
}

}  // namespace

void Checker::checkPath(const std::string& path, const Report& report) {
  if (stopped_) return;
  auto info = platform::fileStatus(path);
  if (info && info->isDir) {
    const unsigned workers =
        opts_.workers > 0 ? opts_.workers : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    // The pool holds at most four finished outcomes per worker while it waits for an earlier one.
    // report receives the outcomes through the pool's callback.
    base::OrderedPool<Outcome> pool(workers, 4 * size_t{workers}, [&report](Outcome o) { report(o); });
    const long long submitted = checkFolder(path, pool);
    pool.drain();
    // The no-receipts outcome is added only after a full, unstopped scan. An unreadable folder
    // counts as one submission, so it does not also get this message.
    if (submitted == 0 && !stopped_) {
      Outcome o;
      o.document = path;
      o.add("receipt", false, fmt::format("no receipt records (*{}) in the folder", job::kRecordExt),
            Verdict::kReceiptMissing);
      report(o);
    }
    return;
  }
  // A path that cannot be stat'ed also ends up here. checkDocument then reports it as missing or
  // unreadable. With --receipt given, even a receipt-named file is treated as a document.
  report(opts_.receipt.empty() && isReceiptName(base::baseName(path)) ? checkReceipt(path) : checkDocument(path));
}

long long Checker::checkFolder(const std::string& folder, base::OrderedPool<Outcome>& pool) {
  auto entries = platform::readDir(folder);
  if (!entries) {
    Outcome o;
    o.document = folder;
    o.add("receipt", false, entries.error().message(), Verdict::kReceiptUnreadable);
    // The ready outcome still goes through the pool, so it takes its place in the report order
    // like any other result.
    pool.submit([o] { return o; });
    return 1;
  }
  long long submitted = 0;
  std::vector<std::string> receipts, certificates;
  for (const platform::DirEntry& e : *entries) {
    if (stopped_) break;
    const std::string path = base::joinPath({folder, e.name});
    if (!e.isDir && isReceiptName(e.name)) {
      // Receipts are checked in parallel. Certificates are only collected here, because whether
      // one stands alone is known only after every receipt in this folder has been seen.
      pool.submit([this, path] { return checkReceipt(path); });
      receipts.push_back(path);
      ++submitted;
    } else if (!e.isDir && isCertificateName(e.name)) {
      certificates.push_back(e.name);
    } else if (e.isDir && opts_.recursive) {
      // Only real subfolders: a link to a folder could lead back up and never end.
      if (auto self = platform::linkStatus(path); self && self->isDir) submitted += checkFolder(path, pool);
    }
  }
  // Lone certificates are checked per folder, against that folder's receipts only.
  if (!certificates.empty() && !stopped_) submitted += reportLoneCertificates(folder, receipts, certificates, pool);
  return submitted;
}

long long Checker::reportLoneCertificates(const std::string& folder, const std::vector<std::string>& receipts,
                                          const std::vector<std::string>& certificates,
                                          base::OrderedPool<Outcome>& pool) {
  // These receipts are read again here, on the calling thread, while the pool's tasks may be
  // reading the same files.
  std::set<std::string> named;
  for (const std::string& path : receipts) {
    auto r = readReceipt(path);
    // A stamped certificate is a copy: its receipt names it as the original. A receipt that
    // cannot be read is reported on its own; the certificate of its stem is taken as its.
    if (r) named.insert({r->certificatePDF, r->originalFile});
    if (!r) named.insert(base::baseName(path));
  }
  long long submitted = 0;
  for (const std::string& name : certificates) {
    const std::string stem = name.substr(0, name.rfind(job::kCertificateMarker));
    // A certificate is also passed over when an unreadable receipt carries its stem's name, since
    // that receipt has already been reported.
    if (named.count(name) != 0 || named.count(stem + job::kRecordExt) != 0) continue;
    // The copy it belongs to is the stem's PDF, when it is still there.
    const std::string copy = base::joinPath({folder, stem + ".pdf"});
    Outcome o;
    o.certificate = base::joinPath({folder, name});
    // With no copy present, the certificate itself stands as the document, so the outcome still
    // names a file.
    o.document = platform::fileStatus(copy) ? copy : o.certificate;
    o.add("receipt", false,
          fmt::format("the certificate {} is here, but no receipt record (*{}) in the folder names it",
                      base::quote(name), job::kRecordExt),
          Verdict::kReceiptMissing);
    pool.submit([o] { return o; });
    ++submitted;
  }
  return submitted;
}

Outcome Checker::checkReceipt(const std::string& receiptPath) {
  Outcome o;
  o.receipt = receiptPath;
  auto r = readReceipt(receiptPath);
  if (!r) {
    receiptFailed(o, r.error());
    return o;
  }
  takeReceipt(o, *r);
  const std::string folder = base::dirName(receiptPath);
  o.document = base::joinPath({folder, r->originalFile});
  // The certificate is checked even when the document cannot be hashed, so one outcome can report
  // both problems.
  if (auto d = hashDocument(o, o.document, opts_)) compareDocument(o, *r, *d);
  compareCertificate(o, *r, folder);
  finish(o);
  return o;
}

Outcome Checker::checkDocument(const std::string& documentPath) {
  Outcome o;
  o.document = documentPath;
  auto d = hashDocument(o, documentPath, opts_);
  // Without a digest no receipt can be looked up. The outcome then has only the failing document
  // entry.
  if (!d) return o;
  std::string why;
  o.receipt = opts_.receipt.empty() ? findReceipt(documentPath, d->sha256, why) : opts_.receipt;
  if (o.receipt.empty()) {
    o.add("receipt", false, why, Verdict::kReceiptMissing);
    return o;
  }
  auto r = readReceipt(o.receipt);
  if (!r) {
    receiptFailed(o, r.error());
    return o;
  }
  takeReceipt(o, *r);
  compareDocument(o, *r, *d);
  compareCertificate(o, *r, base::dirName(o.receipt));
  finish(o);
  return o;
}

std::string Checker::findReceipt(const std::string& documentPath, const std::string& sha256, std::string& why) {
  const std::string folder = base::dirName(documentPath);
  const std::string name = job::stemFromPath(documentPath, "") + job::kRecordExt;
  const std::string beside = base::joinPath({folder, name});
  auto r = readReceipt(beside);
  // A damaged receipt under the document's own name is reported, not passed over.
  if (r ? r->originalFile == base::baseName(documentPath) : !platform::isNotExistError(r.error())) return beside;
  if (std::string byDigest = receiptByDigest(folder, sha256); !byDigest.empty()) return byDigest;
  // The reason says whether a receipt beside the document was found and named a different file, or
  // whether none was there at all.
  why = r ? fmt::format("{} is the receipt of {}, and no receipt in the folder has the document's SHA-256",
                        base::quote(name), base::quote(r->originalFile))
          : fmt::format("no {} beside it, and no receipt in the folder has the document's SHA-256", base::quote(name));
  why += "; name the receipt record with --receipt FILE";
  return "";
}

std::string Checker::receiptByDigest(const std::string& folder, const std::string& sha256) {
  // The index covers one folder and is rebuilt only when the folder changes, so checking many
  // documents in one folder reads its receipts once. Receipts that cannot be read are left out. A
  // folder that cannot be listed gives an empty index.
  if (indexedFolder_ != folder) {
    indexedFolder_ = folder;
    receiptsByDigest_.clear();
    if (auto entries = platform::readDir(folder)) {
      for (const platform::DirEntry& e : *entries) {
        if (e.isDir || !isReceiptName(e.name)) continue;
        const std::string path = base::joinPath({folder, e.name});
        if (auto r = readReceipt(path)) receiptsByDigest_.emplace(r->sha256, path);
      }
    }
  }
  auto it = receiptsByDigest_.find(sha256);
  return it == receiptsByDigest_.end() ? "" : it->second;
}

void Checker::finish(Outcome& o) {
  // The online lookup runs only when it is enabled and every local check has passed. A lookup that
  // was not asked counts as passing. Every other failure except not-registered is marked as not
  // checked online.
  if (!opts_.online || !o.verified()) return;
  OnlineAnswer a = checkOnline(opts_.client, o.sha256, o.receiptID);
  const bool ok = a.status == OnlineAnswer::Status::kRegistered || a.status == OnlineAnswer::Status::kNotAsked;
  const Verdict failure =
      a.status == OnlineAnswer::Status::kNotRegistered ? Verdict::kNotRegistered : Verdict::kNotCheckedOnline;
  o.add("online", ok, a.detail, failure);
  o.online = std::move(a);
}

}  // namespace verify
