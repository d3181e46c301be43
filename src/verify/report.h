// How outcomes are shown: one line per document (verdict, name, receipt id, time, and
// what failed), one JSON object per document for --json, and the closing tally.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "verify/outcome.h"

namespace verify {

// "VERDICT  NAME  receipt id  TIME  (REASON)" and a line feed. A name with control
// characters or invalid UTF-8 is shown quoted (%q), so a file name can never drive the
// terminal.
std::string textLine(const Outcome& o);

// The outcome with every check, in a fixed member order.
nlohmann::ordered_json toJson(const Outcome& o);

struct Tally {
  long long checked = 0;
  long long verified = 0;

  void add(const Outcome& o);
  // "3 documents checked: 2 verified, 1 not verified" and a line feed.
  std::string summaryLine() const;
  // 0 when every document verified, else 1.
  int exitCode() const { return verified == checked ? 0 : 1; }
};

}  // namespace verify
