// The fault-injection suite's tools: the receipts kept on disk, leftovers in an output
// folder, a process stopped at a named step and a small disk that fills up (the receipts the
// stand-in service issued are cli/sandbox_ledger.h's). Cases for the stamp command and the
// print helper share them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/harness.h"

namespace faults {

// The receipt ids of every receipt record (*.quira.json) below the folders, and of every
// held job that keeps a receipt whose results are not written yet.
std::set<std::string> receiptsOnDisk(const std::vector<std::filesystem::path>& folders);

// What an output folder holds that no receipt covers: a copy or certificate no receipt
// record names, and hidden temporary files. Empty when the folder is whole.
std::vector<std::string> leftovers(const std::filesystem::path& outDir);

// Later runs of the sandbox's program end as kill -9 ends them at this step ("STEP" or
// "STEP#N" for its N-th passing); an empty step clears it.
void killAt(testing_cli::Sandbox& sb, const std::string& step);
// Whether a run ended by the kill of killAt.
bool killed(const platform::ProcessResult& r);

// A small file system of its own (tmpfs) mounted over a folder for the life of the object,
// which can be filled so that only a given number of bytes stay free. Needs root (the
// test skips without it).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& at, std::uintmax_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Fills the disk with a hidden filler file so that about `bytes` stay free.
  void leaveFree(std::uintmax_t bytes);
  // Removes the filler.
  void makeRoom();

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace faults
