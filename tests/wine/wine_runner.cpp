/*
 * Drives one wine prefix for the Windows tests. start() first makes the prefix when it is missing
 * (wineboot, then a wait on wineserver), then keeps a `wine cmd` console alive on pipes so that
 * wine's system processes stay up between runs. shutDown() closes that console and stops the
 * wineserver. Every run is built by process(): it inherits nothing, gets baseEnv() plus the
 * caller's variables, and starts in the prefix's parent folder. windowsPath and linuxPath convert
 * between the Z:/C: paths the program sees and the Linux paths the tests read.
 */
#include "wine/wine_runner.h"

#include <gtest/gtest.h>

namespace wine {

namespace fs = std::filesystem;

Runner::Runner(fs::path prefix, fs::path exe) : prefix_(std::move(prefix)), exe_(std::move(exe)) {}

// Every wine process gets these variables, whether it is setup, a run or shutdown. WINEDEBUG=-all
// turns off wine's debug channels so that program output stays readable.
std::vector<std::pair<std::string, std::string>> Runner::baseEnv() const {
  return {
      {"WINEPREFIX", prefix_.string()},
      {"WINEDEBUG", "-all"},
      // No Mono or Gecko: the program needs neither, and wine would offer to fetch them.
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
      // wine names the profile after USER, on the first and on every later run.
      {"USER", kUser},
      {"HOME", prefix_.parent_path().string()},
      {"PATH", "/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"TZ", "UTC"},
      {"QUIRA_NO_NOTIFY", "1"},
  };
}

std::string Runner::ensurePrefix() const {
  // An existing prefix counts as ready only when both the registry file and the profile folder are
  // there.
  if (fs::exists(prefix_ / "system.reg") && fs::exists(profile())) return "";
  // The empty env means nothing is inherited from the test's environment; only baseEnv reaches
  // wineboot.
  platform::ProcessSpec p{.argv = {"wineboot", "--init"}, .env = std::vector<std::string>{}};
  p.extraEnv = baseEnv();
  auto r = platform::runProcess(p);
  if (!r) return r.error().message();
  if (r->exitCode != 0) return "wineboot --init exited " + std::to_string(r->exitCode) + ": " + r->err;
  platform::ProcessSpec wait{.argv = {"wineserver", "-w"}, .env = std::vector<std::string>{}};
  wait.extraEnv = baseEnv();
  (void)platform::runProcess(wait);
  // The final check catches a wineboot that exits 0 without making the profile.
  if (!fs::exists(profile())) return "wineboot made no profile folder " + profile().string();
  return "";
}

std::string Runner::start() {
  if (std::string err = ensurePrefix(); !err.empty()) return err;
  const platform::ProcessSpec p = process({}, {});
  boost::process::environment block;
  for (const auto& [k, v] : p.extraEnv) block[k] = v;
  std::error_code ec;
  // The keeper is `wine cmd`: its stdin is keeperInput_, its stdout is keeperOutput_, and stderr
  // is discarded.
  keeper_ = std::make_unique<boost::process::child>(
      boost::process::search_path("wine"), std::vector<std::string>{"cmd"}, boost::process::env = block,
      boost::process::start_dir = p.dir, boost::process::std_in<keeperInput_, boost::process::std_out> keeperOutput_,
      boost::process::std_err > boost::process::null, ec);
  if (ec) return "wine cmd: " + ec.message();
  // The console answers (after its prompt) once wine has started its system processes.
  keeperInput_ << "echo ready\r\n" << std::flush;
  // getline keeps the \r of the console's CRLF line ending, so the match includes it.
  for (std::string line; std::getline(keeperOutput_, line);) {
    if (line.ends_with(">ready\r")) return "";
  }
  // Reached when the console's output hits end of file before any matching line.
  return "wine cmd ended before it answered";
}

void Runner::shutDown() {
  if (keeper_) {
    // The keeper must end before wineserver -k kills the server, then -w waits until the server
    // has gone.
    keeperInput_.pipe().close();  // the console reads its end and exits
    std::error_code ec;
    keeper_->wait(ec);
  }
  for (const char* flag : {"-k", "-w"}) {
    platform::ProcessSpec p{.argv = {"wineserver", flag}, .env = std::vector<std::string>{}};
    p.extraEnv = baseEnv();
    (void)platform::runProcess(p);
  }
}

platform::ProcessSpec Runner::process(const std::vector<std::string>& args,
                                      const std::vector<std::pair<std::string, std::string>>& env) const {
  platform::ProcessSpec p;
  p.argv = {"wine", exe_.string()};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  // The caller's variables are appended after baseEnv.
  p.env = std::vector<std::string>{};  // nothing inherited from the test's environment
  p.extraEnv = baseEnv();
  p.extraEnv.insert(p.extraEnv.end(), env.begin(), env.end());
  // Runs start in the prefix's parent folder, which is also HOME.
  p.dir = prefix_.parent_path().string();
  return p;
}

platform::ProcessResult Runner::run(const std::vector<std::string>& args,
                                    const std::vector<std::pair<std::string, std::string>>& env,
                                    const std::string& stdinData, const std::string& exe) const {
  platform::ProcessSpec p = process(args, env);
  // argv[1] is the .exe path set by process(), so a non-empty exe swaps in another Windows
  // program.
  if (!exe.empty()) p.argv[1] = exe;
  p.stdinData = stdinData;
  auto r = platform::runProcess(p);
  EXPECT_TRUE(r.ok()) << r.error().message();
  // If the process cannot be started, the failure is recorded and a default-made result is
  // returned.
  return r ? *r : platform::ProcessResult{};
}

fs::path Runner::profile() const { return prefix_ / "drive_c" / "users" / kUser; }
fs::path Runner::appData() const { return profile() / "AppData" / "Roaming"; }

std::string windowsPath(const fs::path& p) {
  // Wine's Z: drive is the Linux root, so /tmp/a b becomes Z:\tmp\a b; relative paths are made
  // absolute first.
  std::string s = "Z:" + fs::absolute(p).string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

fs::path linuxPath(const std::string& windows, const fs::path& prefix) {
  std::string rest = windows.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windows[0])));
  if (drive == 'z') return fs::path(rest);
  return prefix / "drive_c" / rest.substr(1);
}

}  // namespace wine
