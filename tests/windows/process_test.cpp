// Child processes on Windows: found by full path and never in the working folder, and
// given only the handles they need. The test program is its own child: started with
// --probe-handle=N it says whether handle N is open in it.
#include "platform/process.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/paths.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/scoped_env.h"

namespace {

std::string self() { return *platform::executablePath(); }

struct Handle {
  HANDLE h;
  ~Handle() { CloseHandle(h); }
};

constexpr const wchar_t* kEventName = L"dezoz-idava-probe-event";

// An inheritable handle that a child should never see: a named event, so the child can
// tell whether a handle value it got is that very event.
HANDLE inheritableEvent() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateEventW(&sa, TRUE, FALSE, kEventName);
}

std::string probeArg(HANDLE h) { return "--probe-handle=" + std::to_string(reinterpret_cast<uintptr_t>(h)); }

TEST(WindowsProcess, ChildrenGetOnlyTheirOwnHandles) {
  Handle event{inheritableEvent()};
  ASSERT_NE(event.h, nullptr);
  auto r = platform::runProcess({.argv = {self(), probeArg(event.h)}});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->exitCode, 0) << r->err;
  EXPECT_EQ(r->out, "closed\n");

  // The probe can tell: a child started the plain way inherits the handle.
  const std::string exe = self();
  std::wstring line = L"\"" + std::filesystem::path(std::u8string(exe.begin(), exe.end())).wstring() + L"\" " +
                      std::filesystem::path(probeArg(event.h)).wstring();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 3u);  // "open"
}

TEST(WindowsProcess, ProgramsAreNeverFoundInTheWorkingFolder) {
  auto dir = platform::makeTempDir(platform::tempDir(), "cwd \u00e9 *");
  ASSERT_TRUE(dir.ok());
  const std::string planted = base::joinPath({*dir, "node.exe"});
  {
    auto from = platform::File::open(self(), platform::File::Mode::kRead);
    auto to = platform::File::open(planted, platform::File::Mode::kTruncate);
    ASSERT_TRUE(from.ok() && to.ok());
    ASSERT_TRUE(to->copyFrom(*from).ok());
  }
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(std::u8string(dir->begin(), dir->end())));
  testsupport::ScopedEnv env;
  for (const std::string path : {"", ".", "node-bin;.;", "C:\\nowhere"}) {
    env.set("PATH", path);
    EXPECT_FALSE(platform::lookPath("node").ok()) << path;
    EXPECT_FALSE(platform::runProcess({.argv = {"node", "--probe-handle=0"}}).ok()) << path;
  }
  env.set("PATH", "C:\\nowhere;" + *dir);
  auto found = platform::lookPath("node");
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(*found, planted);
  std::filesystem::current_path(before);
  (void)platform::removeAll(*dir);
}

}  // namespace

int main(int argc, char** argv) {
  platform::initProcess();  // binary standard streams, as in the program
  // The probe: exit 3 and "open" when the handle is open here, 0 and "closed" when not.
  if (argc == 2 && std::strncmp(argv[1], "--probe-handle=", 15) == 0) {
    const auto h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[1] + 15, nullptr, 10)));
    // CompareObjectHandles (Windows 10) is not in MinGW's import libraries: look it up.
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    const auto compare = reinterpret_cast<Compare>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    HANDLE named = OpenEventW(SYNCHRONIZE, FALSE, kEventName);
    const bool open = compare && named != nullptr && compare(h, named);
    std::printf("%s\n", open ? "open" : "closed");
    return open ? 3 : 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
