#include "platform/process.h"

#include <windows.h>

#include <map>
#include <thread>

#include "base/paths.h"
#include "platform/env.h"
#include "platform/windows/cmdline.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// Quotes one argument so that the C runtime's parser gives it back unchanged.
std::wstring quoteArg(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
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
    if (eq == std::string::npos || eq == 0) return;
    std::wstring key = win::widen(entry.substr(0, eq));
    // Windows names are case-insensitive: drop an earlier spelling of the same name.
    for (auto it = vars.begin(); it != vars.end(); ++it) {
      if (_wcsicmp(it->first.c_str(), key.c_str()) == 0) {
        vars.erase(it);
        break;
      }
    }
    vars[key] = win::widen(entry.substr(eq + 1));
  };
  for (const auto& e : proc.env ? *proc.env : environment()) add(e);
  for (const auto& [k, v] : proc.extraEnv) add(k + "=" + v);
  std::wstring block;
  for (const auto& [k, v] : vars) block += k + L"=" + v + L'\0';
  block += L'\0';
  return block;
}

struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

base::Result<PROCESS_INFORMATION> create(const ProcessSpec& proc, HANDLE in, HANDLE out, HANDLE err) {
  if (proc.argv.empty()) return base::Error("exec: no command");
  std::wstring cmd = win::commandLineOf(proc.argv);
  std::wstring env = environmentBlock(proc);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (in || out || err) {
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
  }
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (proc.hidden) {
    flags |= CREATE_NO_WINDOW;
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  const std::wstring dir = win::widen(proc.dir);
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, flags, env.data(),
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    return win::lastError("exec", proc.argv[0], GetLastError());
  }
  return pi;
}

void drain(HANDLE h, std::string* sink) {
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) sink->append(buf, got);
}

}  // namespace

base::Result<ProcessResult> runProcess(const ProcessSpec& proc) {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle inR, inW, outR, outW, errR, errW;
  if (!CreatePipe(&inR.h, &inW.h, &sa, 0) || !CreatePipe(&outR.h, &outW.h, &sa, 0) ||
      !CreatePipe(&errR.h, &errW.h, &sa, 0)) {
    return win::lastError("pipe", "", GetLastError());
  }
  // Only the child's ends are inherited.
  SetHandleInformation(inW.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outR.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errR.h, HANDLE_FLAG_INHERIT, 0);
  auto pi = create(proc, inR.h, outW.h, errW.h);
  if (!pi) return pi.error();
  inR.reset();
  outW.reset();
  errW.reset();
  ProcessResult result;
  std::thread outReader(drain, outR.h, &result.out);
  std::thread errReader(drain, errR.h, &result.err);
  DWORD put = 0;
  if (!proc.stdinData.empty()) {
    WriteFile(inW.h, proc.stdinData.data(), static_cast<DWORD>(proc.stdinData.size()), &put, nullptr);
  }
  inW.reset();
  outReader.join();
  errReader.join();
  WaitForSingleObject(pi->hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi->hProcess, &code);
  result.exitCode = static_cast<int>(code);
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return result;
}

base::Result<long> startDetached(const ProcessSpec& proc) {
  auto pi = create(proc, nullptr, nullptr, nullptr);
  if (!pi) return pi.error();
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return static_cast<long>(pi->dwProcessId);
}

base::Result<std::string> lookPath(const std::string& name) {
  std::wstring buf(32768, L'\0');
  const std::wstring wname = win::widen(name);
  const wchar_t* ext = base::extension(name).empty() ? L".exe" : nullptr;
  const DWORD n = SearchPathW(nullptr, wname.c_str(), ext, static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  if (n == 0) return base::Error("exec: \"" + name + "\": executable file not found in %PATH%");
  buf.resize(n);
  return win::narrow(buf);
}

}  // namespace platform
