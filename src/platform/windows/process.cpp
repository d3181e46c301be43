/*
 * Runs child processes for the platform layer. quoteArg and commandLineOf build a Windows command
 * line. environmentBlock and resolve derive the child's environment and executable from the same
 * ProcessSpec, and create hands both to win::spawn. runProcess connects three anonymous pipes,
 * plus a NUL sink and a job object when asked, writes stdinData, collects stdout and stderr on two
 * reader threads and waits for the exit code. startDetached starts the child with no standard
 * handles and returns only its id. Handle closes what it holds when it goes out of scope, so early
 * returns release pipes and the job.
 */
#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <thread>

#include "platform/env.h"
#include "platform/windows/cmdline.h"
#include "platform/windows/spawn.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// Quotes one argument so that the C runtime's parser gives it back unchanged.
std::wstring quoteArg(const std::wstring& arg) {
  // An argument with no blank, tab, newline, vertical tab or quote is passed bare; an empty one
  // still gets quotes, since "" is how the parser sees an empty argument.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are counted rather than copied, because how many to write depends on the character
  // that follows them.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more is added to escape the quote: a\"b becomes
    // "a\\\"b".
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      // Before any other character, backslashes are literal and are copied as counted, so C:\dir
      // stays C:\dir inside the quotes.
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

// Joins the quoted arguments with single blanks; argv[0] is quoted by the same rule as the rest.
std::wstring win::commandLineOf(const std::vector<std::string>& argv) {
  std::wstring line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) line += L' ';
    line += quoteArg(win::widen(argv[i]));
  }
  return line;
}

namespace {

// A sorted, double-NUL-terminated environment block.
std::wstring environmentBlock(const ProcessSpec& proc) {
  std::map<std::wstring, std::wstring, std::less<>> vars;
  auto add = [&](const std::string& entry) {
    const size_t eq = entry.find('=');
    // Entries with no "=" or with an empty name (one starting with "=") are skipped.
    if (eq == std::string::npos || eq == 0) return;
    std::wstring key = win::widen(entry.substr(0, eq));
    // Windows names are case-insensitive: drop an earlier spelling of the same name.
    for (auto it = vars.begin(); it != vars.end(); ++it) {
      // Example: "Path=a" followed by "PATH=b" leaves only PATH=b. So extraEnv, added after the
      // base list, overrides an inherited value whatever its letter case.
      if (_wcsicmp(it->first.c_str(), key.c_str()) == 0) {
        vars.erase(it);
        break;
      }
    }
    vars[key] = win::widen(entry.substr(eq + 1));
  };
  // The base is proc.env when given, otherwise this process's environment.
  for (const auto& e : proc.env ? *proc.env : environment()) add(e);
  for (const auto& [k, v] : proc.extraEnv) add(k + "=" + v);
  std::wstring block;
  // Each entry ends in one NUL and the block ends in a second, the layout CreateProcessW reads
  // under CREATE_UNICODE_ENVIRONMENT.
  for (const auto& [k, v] : vars) block += k + L"=" + v + L'\0';
  block += L'\0';
  return block;
}

// Owns one handle; reset treats both null and INVALID_HANDLE_VALUE as empty, the failure values of
// the calls that fill it here.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// The PATH value of an environment list ("NAME=value"; the name in any letter case).
std::string pathOf(const std::vector<std::string>& env) {
  for (const auto& e : env) {
    // The length test passes over a "PATH=" entry with an empty value; the first matching entry
    // wins.
    if (e.size() > 5 && _strnicmp(e.c_str(), "PATH=", 5) == 0) return e.substr(5);
  }
  return "";
}

// argv[0] as a path: a name without a folder part is looked up on the PATH the child gets.
base::Result<std::string> resolve(const ProcessSpec& proc) {
  // Takes PATH from the same sources as environmentBlock, with the last PATH in extraEnv winning,
  // so the lookup searches the folders the child will see.
  std::string path = pathOf(proc.env ? *proc.env : environment());
  for (const auto& [k, v] : proc.extraEnv) {
    if (_stricmp(k.c_str(), "PATH") == 0) path = v;
  }
  return win::findExecutable(proc.argv[0], path);
}

base::Result<PROCESS_INFORMATION> create(const ProcessSpec& proc, HANDLE in, HANDLE out, HANDLE err,
                                         DWORD extraFlags = 0) {
  // argv[0] is needed both for the executable lookup and for error texts.
  if (proc.argv.empty()) return base::Error("exec: no command");
  auto exe = resolve(proc);
  if (!exe) return exe.error();
  // env and dir are locals so their buffers stay valid until spawn returns.
  const std::wstring env = environmentBlock(proc);
  const std::wstring dir = win::widen(proc.dir);
  // CREATE_UNICODE_ENVIRONMENT is required because the block is UTF-16; an empty dir becomes null,
  // so the child starts in this process's working folder.
  return win::spawn({.application = win::widen(*exe),
                     .commandLine = win::commandLineOf(proc.argv),
                     .flags = CREATE_UNICODE_ENVIRONMENT | extraFlags | (proc.hidden ? CREATE_NO_WINDOW : 0u),
                     .hideWindow = proc.hidden,
                     .environment = env.c_str(),
                     .dir = dir.empty() ? nullptr : dir.c_str(),
                     .in = in,
                     .out = out,
                     .err = err},
                    proc.argv[0]);
}

// Reads until ReadFile fails or returns zero bytes, which happens once every write end of the pipe
// has been closed.
void drain(HANDLE h, std::string* sink) {
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) sink->append(buf, got);
}

}  // namespace

base::Result<ProcessResult> runProcess(const ProcessSpec& proc) {
  // Not inheritable: the child gets inheritable copies of its own ends and nothing else.
  Handle inR, inW, outR, outW, errR, errW;
  // The first handle of each pipe is the read end; the child gets inR, outW and errW.
  if (!CreatePipe(&inR.h, &inW.h, nullptr, 0) || !CreatePipe(&outR.h, &outW.h, nullptr, 0) ||
      !CreatePipe(&errR.h, &errW.h, nullptr, 0)) {
    return win::lastError("pipe", "", GetLastError());
  }
  Handle nul;
  if (proc.discardOutput) {
    nul.h = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul.h == INVALID_HANDLE_VALUE) return win::lastError("open", "NUL", GetLastError());
  }
  // A job object holds the child and everything it starts, so a time limit ends them all;
  // the child starts suspended until it is in the job.
  const bool limited = proc.timeLimit.count() > 0;
  Handle job;
  if (limited) {
    job.h = CreateJobObjectW(nullptr, nullptr);
    if (!job.h) return win::lastError("job", "", GetLastError());
  }
  // The child starts suspended only when limited, so it cannot start other processes outside the
  // job before AssignProcessToJobObject.
  auto pi = create(proc, inR.h, proc.discardOutput ? nul.h : outW.h, errW.h, limited ? CREATE_SUSPENDED : 0);
  if (!pi) return pi.error();
  if (limited) {
    if (!AssignProcessToJobObject(job.h, pi->hProcess)) {
      const DWORD e = GetLastError();
      // The suspended child is killed rather than left to run outside any limit.
      TerminateProcess(pi->hProcess, 1);
      CloseHandle(pi->hThread);
      CloseHandle(pi->hProcess);
      return win::lastError("job", proc.argv[0], e);
    }
    ResumeThread(pi->hThread);
  }
  // Closes this process's copies of the child's ends. While outW or errW stayed open the readers
  // would never see end of data, and while inR stayed open the child would never see end of input.
  inR.reset();
  outW.reset();
  errW.reset();
  nul.reset();
  ProcessResult result;
  // The readers start before stdin is written, so a child that fills its output pipe while this
  // process is still writing cannot stall both sides.
  std::thread outReader(drain, outR.h, &result.out);
  std::thread errReader(drain, errR.h, &result.err);
  DWORD put = 0;
  if (!proc.stdinData.empty()) {
    WriteFile(inW.h, proc.stdinData.data(), static_cast<DWORD>(proc.stdinData.size()), &put, nullptr);
  }
  // Closing inW gives the child end of input.
  inW.reset();
  const DWORD limitMs =
      limited ? static_cast<DWORD>(std::min<long long>(proc.timeLimit.count(), 0x7FFFFFFF)) : INFINITE;
  if (WaitForSingleObject(pi->hProcess, limitMs) == WAIT_TIMEOUT) {
    // Ends the child and all it started, then waits for the child to exit before the readers are
    // joined.
    TerminateJobObject(job.h, 1);
    result.timedOut = true;
    WaitForSingleObject(pi->hProcess, INFINITE);
  }
  outReader.join();
  errReader.join();
  DWORD code = 0;
  GetExitCodeProcess(pi->hProcess, &code);
  // A timed-out run reports -1, whatever code the terminated process left.
  result.exitCode = result.timedOut ? -1 : static_cast<int>(code);
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return result;
}

base::Result<long> startDetached(const ProcessSpec& proc) {
  // With null handles, spawn sets no standard handles and lets no handle be inherited.
  auto pi = create(proc, nullptr, nullptr, nullptr);
  if (!pi) return pi.error();
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  // Both handles are closed, so only the id is left; the process cannot be waited for here.
  return static_cast<long>(pi->dwProcessId);
}

// Searches this process's PATH, not the PATH of any spec.
base::Result<std::string> lookPath(const std::string& name) { return win::findExecutable(name, getEnv("PATH")); }

}  // namespace platform
