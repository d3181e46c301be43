// Puts the fake powershell.exe of tests/fakes first on PATH for one test and reads back what
// each start was given: its arguments and its environment.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/scoped_env.h"

namespace testsupport {

// What the fake recorded in its folder (FAKE_PS_DIR): how often it started, and each start's
// arguments and environment.
class FakePowerShellRecords {
 public:
  explicit FakePowerShellRecords(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The starts that have recorded their arguments and environment in full. (Counting the
  // numbers handed out instead would see a start still writing its record.)
  int calls() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      n += name.starts_with("call-") && name.ends_with(".env");
    }
    return n;
  }
  std::vector<std::string> argv(int call) const {
    std::vector<std::string> out;
    std::stringstream all(read("call-" + std::to_string(call) + ".argv"));
    for (std::string a; std::getline(all, a, '\0');) out.push_back(a);
    return out;
  }
  std::map<std::string, std::string> env(int call) const {
    std::map<std::string, std::string> out;
    std::stringstream all(read("call-" + std::to_string(call) + ".env"));
    for (std::string entry; std::getline(all, entry, '\0');) {
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) out[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return out;
  }

 private:
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

class FakePowerShell {
 public:
  explicit FakePowerShell(ScopedEnv& env) {
    namespace fs = std::filesystem;
    // Not __FILE__: a compiler cache may make it relative to the build folder.
    const fs::path fakes = fs::path(DEZOZ_SOURCE_DIR) / "tests" / "fakes";
    fs::create_directories(dir_.path() / "bin");
    fs::copy_file(fakes / "powershell.exe", dir_.path() / "bin" / "powershell.exe");
    env.set("PATH", (dir_.path() / "bin").string() + ":" + platform::getEnv("PATH"));
    env.set("FAKE_PS_DIR", dir_.str());
  }

  // One answer per start, in order: exit status, standard output, standard error.
  void script(const std::vector<std::tuple<int, std::string, std::string>>& answers) {
    std::ofstream out(dir_.path() / "scenario");
    for (const auto& [code, o, e] : answers) out << code << '\t' << escape(o) << '\t' << escape(e) << '\n';
  }

  int calls() const { return records_.calls(); }
  std::vector<std::string> argv(int call) const { return records_.argv(call); }
  std::map<std::string, std::string> env(int call) const { return records_.env(call); }

 private:
  static std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\n')
        out += "\\n";
      else if (c == '\\')
        out += "\\\\";
      else
        out += c;
    }
    return out;
  }
  TempDir dir_;
  FakePowerShellRecords records_{dir_.path()};
};

}  // namespace testsupport
