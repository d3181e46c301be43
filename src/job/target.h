// Where a stamp writes: the job's title (file names and notifications), an output folder and
// a Save As path (both may be empty). A held job stores it, so a retried stamp writes exactly
// where the first attempt would have.
#pragma once

#include <functional>
#include <string>

namespace job {

struct ReceiptInHand;

// Told once a receipt's record is on the disk, before the other results are written: a
// caller whose own bookkeeping could be cut short by a crash keeps it with its job, so the
// next attempt writes the rest from it (job::finish) instead of asking the service again.
using ReceiptSaved = std::function<void(const ReceiptInHand&)>;

struct StampTarget {
  std::string title;
  std::string outDir;
  std::string outPath;
  int reservedNumber = 0;       // the numbered name the first attempt took, taken again when free
  ReceiptSaved onReceiptSaved;  // not stored with a held job
};

}  // namespace job
