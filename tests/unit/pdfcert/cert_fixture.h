// Shared set-up for certificate tests: a working folder and a temporary folder of the
// test's own, so folder walks and temporary files can be seen and counted.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace certtest {

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(saved_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path saved_;
};

inline void writeFile(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::vector<std::string> names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// A test's world: TMPDIR points at tmp(), the working folder is work() (no repository
// above it), and the brand-font switch is off unless a test turns it on.
class World {
 public:
  World() {
    std::filesystem::create_directories(tmp());
    std::filesystem::create_directories(work());
    env_.set("TMPDIR", tmp().string());
    env_.set("QUIRA_EMBED_BRAND_FONTS", std::nullopt);
    env_.set("QUIRA_BRAND_FONTS_DIR", std::nullopt);
    env_.set("QUIRA_EXPLORER_BASE", std::nullopt);
  }
  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path tmp() const { return dir_.path() / "tmp"; }
  std::filesystem::path work() const { return dir_.path() / "work"; }
  testsupport::ScopedEnv& env() { return env_; }

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

}  // namespace certtest
