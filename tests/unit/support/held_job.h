// A held job put in place for a test as the held-jobs store keeps it: its document and its
// record, in the held-jobs folder FOLDER.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "held/store.h"

namespace testsupport {

inline held::HeldJob writeHeldJob(const std::filesystem::path& folder, const held::HeldJob& job,
                                  const std::string& document) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (job.id + ".pdf"), std::ios::binary) << document;
  std::ofstream(folder / (job.id + ".json"), std::ios::binary) << held::encodeMeta(job);
  return job;
}

}  // namespace testsupport
