// What a stamp killed half-way leaves in its output folder, and settling it. While a run
// has a copy without a receipt, a hidden file beside it (".COPY.stamping") is locked by
// that run; the system releases the lock when the run ends in any way. The next run in the
// folder finds markers nobody holds: a copy that a receipt record names gets its missing
// results written from the record, any other copy is removed (the user's document is
// never in the output folder, so only what a run created goes). A result's hidden temporary
// file untouched for ten minutes is a dead run's too, and goes.
#pragma once

#include <string>

#include "platform/file_lock.h"

namespace job {

// The marker of a run's copy, held until the run ends (then removed with it).
class CopyMarker {
 public:
  CopyMarker() = default;
  // Marks FOLDER/COPYNAME as the unfinished work of this run; nothing when the marker's
  // name would not fit or cannot be made.
  CopyMarker(const std::string& folder, const std::string& copyName);
  CopyMarker(CopyMarker&&) = default;
  CopyMarker& operator=(CopyMarker&&) = default;
  ~CopyMarker();

 private:
  platform::FileLock lock_;
};

// Settles the markers in the folder that no running stamp holds.
void settleLeftovers(const std::string& folder);

// The lock of a copy's marker, when the copy has one: waited for (a few seconds at most)
// while another run settles it. Holds nothing when there is no marker.
platform::FileLock holdMarker(const std::string& folder, const std::string& copyName);

}  // namespace job
