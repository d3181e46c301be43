// Checks stamped documents against their receipt records, offline first: the document's
// digest (streamed, the same code as stamping) and length against the receipt, the
// receipt's multihash against its digest, and the certificate's lookup link against the
// receipt; with --online, the service's look-up of the digest on top.
//
//   verify::Checker checker(options);
//   checker.checkPath("out", [](const verify::Outcome& o) { print(o); });
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/ordered_pool.h"
#include "quiraapi/client.h"
#include "verify/outcome.h"

namespace verify {

struct Options {
  std::string receipt;     // the receipt of the one document given; empty: look for it
  bool recursive = false;  // folders: also the receipts of their subfolders
  // Ask the service after the offline checks pass. With a client, through its
  // account-channel look-up (called from the worker threads of a folder check); without
  // one, the answer is the public lookup URL to open.
  bool online = false;
  const quiraapi::Client* client = nullptr;
  // Told the bytes hashed so far while a document is hashed; may be empty. The documents
  // of a folder are checked on worker threads, so it is called from them.
  std::function<void(const std::string& path, long long done, long long total)> progress;
  // Documents of a folder checked at once; 0: one per processor, at most 4.
  unsigned workers = 0;
};

using Report = std::function<void(const Outcome&)>;

class Checker {
 public:
  explicit Checker(Options opts) : opts_(std::move(opts)) {}

  // Checks what PATH names and reports each outcome (in order, on the calling thread) as
  // soon as it is known, so a folder of any size is checked in bounded memory: a folder,
  // each receipt in it ("*.quira.json", several at once on worker threads);
  // a receipt, against the copy it names; any other file, as a document with its receipt
  // (Options::receipt, else STEM.quira.json beside it when it names the document, else
  // the receipt in the same folder whose sha256 is the document's).
  void checkPath(const std::string& path, const Report& report);

  Outcome checkReceipt(const std::string& receiptPath);
  Outcome checkDocument(const std::string& documentPath);

  // Starts no further checks (those under way still report); for a reader that went away.
  void stop() { stopped_ = true; }

 private:
  // Returns the number of outcomes submitted.
  long long checkFolder(const std::string& folder, base::OrderedPool<Outcome>& pool);
  // Reports each certificate among `certificates` that no receipt among `receipts` names.
  long long reportLoneCertificates(const std::string& folder, const std::vector<std::string>& receipts,
                                   const std::vector<std::string>& certificates, base::OrderedPool<Outcome>& pool);
  std::string findReceipt(const std::string& documentPath, const std::string& sha256, std::string& why);
  // The receipt in `folder` whose sha256 is the digest, from an index built on first use.
  std::string receiptByDigest(const std::string& folder, const std::string& sha256);
  void finish(Outcome& o);

  Options opts_;
  bool stopped_ = false;  // set and read on the reporting thread only
  std::string indexedFolder_;
  std::map<std::string, std::string> receiptsByDigest_;
};

}  // namespace verify
