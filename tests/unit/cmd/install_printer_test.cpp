// The Windows printer installer's call contract, run through the fake powershell.exe placed
// where WINDIR says Windows PowerShell lives.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "cmd/commands.h"
#include "folders/folders.h"
#include "platform/powershell.h"
#include "platform/system.h"
#include "support/fake_powershell.h"
#include "support/scoped_env.h"
#include "vlog/vlog.h"

namespace {

namespace fs = std::filesystem;

TEST(InstallPrinterWindows, RunsTheScriptBesideTheProgramAndNamesTheLogFolderOnFailure) {
  testsupport::ScopedEnv env;
  testsupport::FakePowerShell ps(env);
  testsupport::TempDir windir;
  env.set("WINDIR", windir.str());
  // The fake is copied to the path that windowsPowerShellPath derives from WINDIR, because that is
  // the only place the command looks for it.
  fs::create_directories(fs::path(platform::windowsPowerShellPath()).parent_path());
  fs::copy_file(*platform::lookPath("powershell.exe"), platform::windowsPowerShellPath());
  // The first scripted run exits 0 silently. The second exits 1 with "Access denied" on stderr,
  // which is passed straight through before the failure line, so the two texts run together.
  ps.script({{0, "", ""}, {1, "", "Access denied"}});

  testing::internal::CaptureStderr();
  EXPECT_EQ(cmd::runInstallPrinterWindows(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string exeDir = base::dirName(*platform::executablePath());
  // The script path is built from the program's own folder, one level up and then into scripts.
  EXPECT_EQ(ps.argv(1), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                                  base::joinPath({exeDir, "..", "scripts", "install-printer.ps1"})}));

  testing::internal::CaptureStderr();
  EXPECT_EQ(cmd::runInstallPrinterWindows(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Access deniedinstall-printer failed: exit status 1 (run elevated; see " + folders::logDir() + ")\n");

  // No WINDIR: nothing is looked up elsewhere, in the working folder least of all.
  env.set("WINDIR", std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmd::runInstallPrinterWindows(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "install-printer failed: WINDIR is not set (run elevated; see " + folders::logDir() + ")\n");
  // Only the two runs with WINDIR set reached PowerShell; without it the command fails before
  // making any call.
  EXPECT_EQ(ps.calls(), 2);
}

}  // namespace
