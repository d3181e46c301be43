/*
 * Builds PowerShell argument vectors and hands them to runProcess (waited for) or startDetached
 * (left to run). The variants differ in the executable, the flags and whether the window is
 * hidden. windowsPowerShellPath and psSingleQuoted are pure text helpers that start no process.
 */
#include "platform/env.h"
#include "platform/powershell.h"
#include "platform/process.h"

namespace platform {

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
// The build's own separator, so outside Windows the path is assembled with slashes.
constexpr char kSep = '/';
#endif

}  // namespace

std::string windowsPowerShellPath() {
  std::string windir = getEnv("WINDIR");
  if (windir.empty()) return "";
  while (windir.size() > 1 && (windir.back() == '\\' || windir.back() == '/')) windir.pop_back();
  std::string p = windir;
  for (const char* part : {"System32", "WindowsPowerShell", "v1.0", "powershell.exe"}) {
    p += kSep;
    p += part;
  }
  return p;
}

std::string psSingleQuoted(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Line breaks and NULs become blanks, so the literal stays on one line; for example, "it's\n"
    // gives "'it''s '".
    if (c == '\r' || c == '\n' || c == '\0') {
      out += ' ';
    } else if (c == '\'') {
      out += "''";
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      // U+2018..U+201B, which PowerShell also ends a single-quoted string with.
      const std::string_view q = text.substr(i, 3);
      out.append(q);
      out.append(q);
      // Skips the two trailing bytes already copied as part of q.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\'';
  return out;
}

std::vector<std::string> powerShellCommand(const std::string& exe, const std::vector<std::string>& flags,
                                           const std::string& script) {
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.push_back("-Command");
  argv.push_back(script);
  return argv;
}

base::Result<ProcessResult> runPowerShellHidden(const std::vector<std::string>& flags, const std::string& script,
                                                const EnvVars& env) {
  return runProcess({.argv = powerShellCommand(kPowerShellExe, flags, script), .extraEnv = env, .hidden = true});
}

base::Error startPowerShellHidden(const std::vector<std::string>& flags, const std::string& script) {
  return startDetached({.argv = powerShellCommand(kPowerShellExe, flags, script), .hidden = true}).error();
}

base::Result<ProcessResult> runPowerShellScript(const std::string& exe, const std::string& script) {
  auto r = runProcess({.argv = powerShellCommand(exe, {"-NoProfile", "-ExecutionPolicy", "Bypass"}, script)});
  if (!r) return r.error();
  // Error text goes after the output so that a caller reading only out sees both.
  r->out += r->err;
  return r;
}

base::Result<long> startPowerShellFile(const std::string& exe, const std::string& file,
                                       const std::vector<std::string>& args) {
  // Always passes -STA and hides the window, whereas in runPowerShellFile -STA is optional.
  return startDetached({.argv = powerShellFileCommand(exe, file, args, true), .hidden = true});
}

std::vector<std::string> powerShellFileCommand(const std::string& exe, const std::string& file,
                                               const std::vector<std::string>& args, bool sta) {
  std::vector<std::string> argv{exe, "-NoProfile", "-ExecutionPolicy", "Bypass"};
  if (sta) argv.push_back("-STA");
  argv.push_back("-File");
  argv.push_back(file);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace platform
