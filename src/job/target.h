// Where a stamp writes: the job's title (file names and notifications), an output folder and
// a Save As path (both may be empty). A held job stores it, so a retried stamp writes exactly
// where the first attempt would have.
#pragma once

#include <string>

namespace job {

struct StampTarget {
  std::string title;
  std::string outDir;
  std::string outPath;
  int reservedNumber = 0;  // the numbered name the first attempt took, taken again when free
};

}  // namespace job
