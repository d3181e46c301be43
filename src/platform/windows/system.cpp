/*
 * Windows versions of the process-wide setup and of the facts the platform layer reports about the
 * user, the machine and the program. Most are single calls: environment variables for user
 * folders, and Win32 queries with fixed buffers for the temp folder, user name, host name and
 * executable path, with failures turned into base::Error by win::lastError. initProcess changes
 * the console code page and the translation mode of the standard streams, so it affects only
 * output and input that come after it.
 */
#include "platform/system.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/env.h"
#include "platform/windows/utf16.h"

namespace platform {

void initProcess() {
  // Texts printed to the console are UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  // Bytes pass unchanged, as on POSIX: no "\n" to "\r\n" in what the program prints (JSON
  // and receipts a script reads), no "\r" dropped from what it reads (the line reader
  // takes "\r\n" itself).
  for (FILE* f : {stdin, stdout, stderr}) _setmode(_fileno(f), _O_BINARY);
}

std::vector<std::string> commandLine(int argc, char** argv) {
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  // main's char argv is in the ANSI code page; the UTF-16 command line split here keeps every
  // character, and the char argv is used only if splitting fails.
  if (!wargv) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(win::narrow(wargv[i]));
  // CommandLineToArgvW returns one allocated block, freed with LocalFree.
  LocalFree(wargv);
  return out;
}

base::Result<std::string> homeDir() {
  std::string home = getEnv("USERPROFILE");
  // An unset variable and an empty one are treated the same.
  if (home.empty()) return base::Error("%userprofile% is not defined");
  return home;
}

std::string programDataDir() {
  std::string v = getEnv("ProgramData");
  return v.empty() ? "C:\\ProgramData" : v;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  // The result ends in a backslash, and the returned count excludes the terminating zero.
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::string dir = n ? win::narrow(std::wstring(buf, n)) : "C:\\Windows\\Temp\\";
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

base::Result<std::string> cacheDir() {
  std::string v = getEnv("LocalAppData");
  if (v.empty()) return base::Error("%LocalAppData% is not defined");
  return v;
}

base::Result<std::string> configDir() {
  std::string v = getEnv("AppData");
  if (v.empty()) return base::Error("%AppData% is not defined");
  return v;
}

base::Result<std::string> userName() {
  wchar_t buf[257];
  DWORD n = 257;
  if (!GetUserNameW(buf, &n)) return win::lastError("GetUserNameW", "", GetLastError());
  // On success n counts the terminating zero, hence n - 1: for "bob", n is 4.
  return win::narrow(std::wstring(buf, n > 0 ? n - 1 : 0));
}

base::Result<std::string> executablePath() {
  // 32768 units hold the longest path a Win32 call takes plus a terminator.
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0) return win::lastError("GetModuleFileNameW", "", GetLastError());
  buf.resize(n);
  return win::narrow(buf);
}

long processId() { return static_cast<long>(GetCurrentProcessId()); }

base::Result<std::string> hostName() {
  wchar_t buf[256];
  // Unlike GetUserNameW, this call's count on success excludes the terminating zero.
  DWORD n = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, buf, &n))
    return win::lastError("GetComputerNameExW", "", GetLastError());
  return win::narrow(std::wstring(buf, n));
}

const char* osName() { return "windows"; }

const char* archName() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#else
  return "amd64";
#endif
}

}  // namespace platform
