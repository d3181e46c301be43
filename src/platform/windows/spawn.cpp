/*
 * Starts child processes through CreateProcessW and finds their executables. spawn duplicates the
 * caller's standard handles into inheritable copies and names them in a
 * PROC_THREAD_ATTRIBUTE_HANDLE_LIST, so only those cross into the child; the copies are closed
 * when spawn returns. findExecutable turns a bare name into a path by walking the absolute folders
 * of a given PATH value with the PATHEXT extensions, and callers pass that result to spawn as the
 * application.
 */
#include "platform/windows/spawn.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/env.h"
#include "platform/windows/utf16.h"

namespace platform::win {

namespace {

// An inheritable copy of a handle, closed again when the child has started.
struct InheritableCopy {
  HANDLE h = nullptr;
  explicit InheritableCopy(HANDLE source) {
    if (source && source != INVALID_HANDLE_VALUE) {
      // A null or invalid source leaves h null, so that stream is simply not set in the child.
      DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &h, 0, TRUE, DUPLICATE_SAME_ACCESS);
    }
  }
  ~InheritableCopy() {
    // By now the child holds its own inherited handle, so closing this process's copy does not
    // affect it.
    if (h) CloseHandle(h);
  }
};

bool isFile(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

base::Result<PROCESS_INFORMATION> spawn(const Spawn& s, const std::string& nameForErrors) {
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  // Copies, so the handles passed on are inheritable whatever the caller's are, and no
  // other inheritable handle of this process (a dialog's pipe, say) reaches the child.
  InheritableCopy in(s.in), out(s.out), err(s.err);
  std::vector<HANDLE> handles;
  for (HANDLE h : {in.h, out.h, err.h}) {
    // Only the non-null copies go into the list: a spec with just stdout lists one handle.
    if (h) handles.push_back(h);
  }
  if (s.hideWindow) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  std::vector<char> attrBuf;
  if (!handles.empty()) {
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in.h;
    si.StartupInfo.hStdOutput = out.h;
    si.StartupInfo.hStdError = err.h;
    SIZE_T size = 0;
    // This first call only reports the buffer size a one-attribute list needs; its failure is
    // expected.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attrBuf.resize(size);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    // If the list cannot be built, no process is started.
    if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return lastError("exec", nameForErrors, GetLastError());
    }
  }
  // CreateProcessW may write into the command line buffer, so it gets a modifiable copy.
  std::wstring line = s.commandLine;
  PROCESS_INFORMATION pi{};
  // Inheritance is turned on only when there is a handle list, which limits it to those handles;
  // EXTENDED_STARTUPINFO_PRESENT marks the structure as STARTUPINFOEXW.
  const BOOL ok = CreateProcessW(s.application.c_str(), line.data(), nullptr, nullptr, !handles.empty(),
                                 s.flags | EXTENDED_STARTUPINFO_PRESENT, const_cast<wchar_t*>(s.environment), s.dir,
                                 &si.StartupInfo, &pi);
  // The code is saved before DeleteProcThreadAttributeList can change the last error.
  const DWORD code = GetLastError();
  if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!ok) return lastError("exec", nameForErrors, code);
  return pi;
}

base::Result<std::string> findExecutable(const std::string& name, const std::string& path) {
  // A name with a backslash, slash or colon counts as having a folder part and is returned
  // unchecked, e.g. "bin\tool" or "C:tool".
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  std::vector<std::string> extensions{""};
  // Only a name without an extension tries PATHEXT's: "git" tries git.COM, git.EXE and so on in
  // each folder, while "git.exe" tries only itself.
  if (base::extension(name).empty()) {
    std::string pathext = getEnv("PATHEXT");
    if (pathext.empty()) pathext = ".COM;.EXE;.BAT;.CMD";
    extensions = base::split(pathext, ";");
  }
  // Folders are tried in PATH order and, within each folder, extensions in PATHEXT order; the
  // first existing non-directory wins.
  for (std::string dir : base::split(path, ";")) {
    // A quoted entry such as "C:\Program Files\x" loses its quotes before use.
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    // Only absolute folders: a relative entry would search below the working folder.
    if (!base::isAbsPath(dir)) continue;
    for (const std::string& ext : extensions) {
      const std::string candidate = base::joinPath({dir, name + ext});
      if (isFile(widen(candidate))) return candidate;
    }
  }
  return base::Error("exec: \"" + name + "\": executable file not found in %PATH%");
}

}  // namespace platform::win
