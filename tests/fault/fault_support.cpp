/*
 * Supports the fault tests by finding which receipt ids ended up on disk, listing files in an
 * output folder that no receipt record names, making later runs of the program end at a named step
 * through an environment variable, and mounting a size-limited tmpfs that can be filled. The
 * folder scans use error codes, so a missing folder ends a walk quietly. Unparsable JSON is
 * skipped or reported, never thrown. SmallDisk mounts only for root, and leaveFree removes any
 * earlier filler before measuring.
 */
#include "fault/fault_support.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "unit/support/slurp.h"

namespace faults {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFiller = ".filler";

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// With exceptions turned off, bad JSON parses to a discarded value, which callers reject through
// is_object().
json readJSON(const fs::path& p) { return json::parse(testsupport::slurp(p), nullptr, false); }

}  // namespace

std::set<std::string> receiptsOnDisk(const std::vector<fs::path>& folders) {
  std::set<std::string> ids;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // A missing folder, such as a pending folder never created, sets ec and ends the walk without
    // throwing.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_regular_file() || !endsWith(name, ".json") || name.front() == '.') continue;
      const json j = readJSON(it->path());
      if (!j.is_object()) continue;
      if (endsWith(name, ".quira.json") && j.contains("receipt_id")) {
        ids.insert(j.value("receipt_id", ""));
      } else if (j.contains("receipt") && j["receipt"].is_object()) {  // a held job's kept receipt
        ids.insert(j["receipt"].value("receipt_id", ""));
      }
    }
  }
  return ids;
}

// Two passes are needed because a record may be listed after the files it names; all names are
// gathered first, then the other files are filtered.
std::vector<std::string> leftovers(const fs::path& outDir) {
  std::set<std::string> named;
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    if (name == kFiller) continue;
    if (endsWith(name, ".quira.json")) {
      const json j = readJSON(it->path());
      if (!j.is_object()) {
        files.push_back(name + " (unreadable receipt)");
        continue;
      }
      // Names are compared with bare file names, and a missing key adds "".
      named.insert(j.value("original_file", ""));
      named.insert(j.value("certificate_pdf", ""));
      continue;
    }
    files.push_back(name);
  }
  std::vector<std::string> out;
  for (const std::string& f : files) {
    if (!named.count(f)) out.push_back(f);
  }
  return out;
}

void killAt(testing_cli::Sandbox& sb, const std::string& step) {
  if (step.empty()) {
    sb.unsetEnv("DEZOZ_TEST_KILL_AT");
  } else {
    sb.setEnv("DEZOZ_TEST_KILL_AT", step);
  }
}

bool killed(const platform::ProcessResult& r) { return r.exitCode == -1 && !r.timedOut; }

SmallDisk::SmallDisk(const fs::path& at, std::uintmax_t bytes) : at_(at) {
  // Without root the object stays unmounted and mounted() returns false.
  if (::geteuid() != 0) return;
  fs::create_directories(at_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy detach unmounts even while files on the disk are still open.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

void SmallDisk::leaveFree(std::uintmax_t bytes) {
  makeRoom();
  struct statvfs st {};
  if (::statvfs(at_.c_str(), &st) != 0) return;
  // The bytes free to unprivileged writers, for example 1024 blocks of 4096 bytes, which is 4 MiB.
  const std::uintmax_t avail = static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
  if (avail <= bytes) return;
  // Fills everything above the target. With 4,194,304 bytes free and 4096 to keep, the filler
  // holds 4,190,208 bytes.
  std::ofstream(at_ / kFiller, std::ios::binary) << std::string(avail - bytes, 'x');
}

void SmallDisk::makeRoom() {
  std::error_code ec;
  fs::remove(at_ / kFiller, ec);
}

}  // namespace faults
