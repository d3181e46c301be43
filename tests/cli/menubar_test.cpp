// menubar end to end: the built program, placed in install layouts of its own, starts and
// installs the tray through the fake powershell.exe that WINDIR points at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/harness.h"
#include "support/fake_powershell.h"
#include "support/ps_literals.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;

// Appended to the tray and install success output, as the expected texts below show.
const std::string kNote = "Only a final receipt is evidence \u2014 hold ids are local queue handles, not proof.\n";

class Menubar : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path windows = sb.root() / "windows";
    psExe = windows / "System32/WindowsPowerShell/v1.0/powershell.exe";
    fs::create_directories(psExe.parent_path());
    fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/fakes/powershell.exe", psExe);
    fs::create_directories(sb.root() / "ps");
    sb.setEnv("WINDIR", windows.string());
    sb.setEnv("FAKE_PS_DIR", (sb.root() / "ps").string());
    sb.setEnv("APPDATA", appData.string());
    fs::create_directories(workDir);
    sb.setWorkDir(workDir);
  }

  // The program at app/bin/dezoz-idava with these files (relative to app) beside it.
  std::string place(const std::vector<std::string>& files) {
    // Hard-links the built binary and falls back to a copy when linking fails. Each extra file
    // only holds a "# name" line, because the fake never reads it.
    const fs::path app = sb.root() / "app";
    fs::create_directories(app / "bin");
    const fs::path exe = app / "bin/dezoz-idava";
    std::error_code ec;
    fs::create_hard_link(DEZOZ_BINARY, exe, ec);
    if (ec) fs::copy_file(DEZOZ_BINARY, exe);
    for (const std::string& f : files) sb.write("app/" + f, "# " + f + "\n");
    return exe.string();
  }
  std::string app(const std::string& rel) const { return (sb.root() / "app" / rel).string(); }

  void scenario(const std::string& lines) { sb.write("ps/scenario", lines); }
  int calls() const { return ps.calls(); }
  std::vector<std::string> argv(int call) const { return ps.argv(call); }
  // "<unset>" keeps a missing variable apart from one that is set to an empty value.
  std::string envOf(int call, const std::string& name) const {
    const auto env = ps.env(call);
    const auto it = env.find(name);
    return it == env.end() ? "<unset>" : it->second;
  }
  // Plants a repository root and scripts in the working folder of every run (and so also in
  // the folder that the upward walk from it reaches first).
  void plantInWorkingFolder() {
    for (const char* f : {".dezoz-idava-root", "platform/windows/scripts/quira-tray.ps1",
                          "platform/windows/scripts/install-tray-startup.ps1", "scripts/quira-tray.ps1",
                          "scripts/install-tray-startup.ps1", "quira-tray.ps1"}) {
      sb.write("stand-here/" + std::string(f), "# planted\n");
    }
  }

  Sandbox sb;
  const fs::path workDir = sb.root() / "stand-here";  // not an ancestor of the program's folder
  fs::path psExe;
  // Reads the argv and environment the fake recorded for each numbered call under ps.
  const testsupport::FakePowerShellRecords ps{sb.root() / "ps"};
  const fs::path appData = sb.root() / "Users/O'Brien \u2019s/AppData/Roaming";
  const fs::path link = appData / "Microsoft/Windows/Start Menu/Programs/Startup/Quira Tray.lnk";
};

TEST_F(Menubar, StartsTheTrayDetachedFromARepositoryCheckout) {
  // The repository layout: a root marker in app and the tray script under
  // platform/windows/scripts.
  const std::string exe = place({".dezoz-idava-root", "platform/windows/scripts/quira-tray.ps1"});
  // One call, exit status 0, no output.
  scenario("0\t\n");
  // tray returns once the tray is started and does not wait for it to end.
  auto r = sb.run({"tray", "-addr", "127.0.0.1:9000"}, "", exe);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string head = "Quira tray started (pid ";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  // Parses the number after the head; stol stops at the ")".
  EXPECT_GT(std::stol(r.out.substr(head.size())), 0);
  EXPECT_NE(r.out.find(") \u00b7 polls http://127.0.0.1:9000/status \u00b7 queue http://127.0.0.1:9000/queue\n"
                       "Install at login: dezoz-idava menubar --install\n" +
                       kNote),
            std::string::npos)
      << r.out;
  // Left to run: wait until it has recorded itself.
  for (int i = 0; i < 600 && !fs::exists(sb.root() / "ps/call-1.env"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (int i = 0; i < 600 && envOf(1, "FAKE_PS_DIR") == "<unset>"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The tray runs with -STA. The address reaches it both as -Addr and as QUIRA_IPP_ADDR.
  EXPECT_EQ(argv(1),
            (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-STA", "-File",
                                      app("platform/windows/scripts/quira-tray.ps1"), "-Addr", "127.0.0.1:9000"}));
  EXPECT_EQ(envOf(1, "QUIRA_IPP_ADDR"), "127.0.0.1:9000");
}

TEST_F(Menubar, ForegroundWaitsAndReportsTheTraysFailure) {
  const std::string exe = place({"scripts/quira-tray.ps1"});  // shipped layout: ../scripts beside bin
  // Without -addr, the address comes from QUIRA_IPP_ADDR.
  sb.setEnv("QUIRA_IPP_ADDR", "127.0.0.1:8700");
  // The fake prints "polling" with no newline and exits with 3.
  scenario("3\tpolling\n");
  auto r = sb.run({"menubar", "--foreground"}, "", exe);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "polling");  // the tray shares the console
  // The tray's exit status becomes exit code 1 and a "tray exited" message.
  EXPECT_EQ(r.err, "menubar: tray exited: exit status 3\n");
  EXPECT_EQ(argv(1), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-STA", "-File",
                                               app("scripts/quira-tray.ps1"), "-Addr", "127.0.0.1:8700"}));
}

TEST_F(Menubar, InstallAndUninstallThroughTheInstallerScript) {
  const std::string exe = place({"scripts/quira-tray.ps1", "scripts/install-tray-startup.ps1"});
  scenario("0\tinstalled\n0\tremoved\n5\t\tno rights\n");
  auto r = sb.run({"menubar", "-install", "-addr", "127.0.0.1:9100"}, "", exe);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "installed");
  // The installer runs without -STA and receives the tray script's full path.
  EXPECT_EQ(argv(1), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                               app("scripts/install-tray-startup.ps1"), "-Addr", "127.0.0.1:9100",
                                               "-TrayScript", app("scripts/quira-tray.ps1")}));

  // With both flags, only -Uninstall is passed, and -Addr and -TrayScript are dropped.
  r = sb.run({"menubar", "--install", "--uninstall"}, "", exe);  // uninstall wins
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(argv(2), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                               app("scripts/install-tray-startup.ps1"), "-Uninstall"}));

  r = sb.run({"menubar", "--install"}, "", exe);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "no rightsmenubar --install: exit status 5\n");
  // A failed install leaves no shortcut behind.
  EXPECT_FALSE(fs::exists(link));
}

TEST_F(Menubar, InstallWritesTheStartupShortcutIntoAProfileWithAnApostrophe) {
  // With no installer script, the program writes the shortcut itself through -Command.
  const std::string exe = place({"bin/quira-tray.ps1"});  // tray beside the program, no installer
  plantInWorkingFolder();                                 // ...and one the program must not run
  scenario("0\t\n1\tException calling Save\n");
  auto r = sb.run({"menubar", "--install", "--addr", "127.0.0.1:9200"}, "", exe);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Installed Startup shortcut: " + link.string() +
                       "\nTray starts at next login. Run now: dezoz-idava menubar\n" + kNote);
  // The program creates the Startup folder when it is missing.
  EXPECT_TRUE(fs::is_directory(link.parent_path()));

  const std::vector<std::string> args = argv(1);
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
            (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"}));
  // Read back the way PowerShell tokenises it: every caller text is one literal, whole.
  const auto split = testsupport::splitPSLiterals(args[4]);
  EXPECT_EQ(split.code,
            "$ErrorActionPreference = ''\n"
            "$link = (New-Object -ComObject WScript.Shell).CreateShortcut('')\n"
            "$link.TargetPath = ''\n$link.Arguments = ''\n$link.WorkingDirectory = ''\n"
            "$link.WindowStyle = 7\n$link.Description = ''\n$link.Save()\n");
  // In order: the error preference, the link path, the fake's path as target, the arguments with
  // the tray path in double quotes, the working folder app/bin, and the description.
  EXPECT_EQ(split.literals,
            (std::vector<std::string>{"Stop", link.string(), psExe.string(),
                                      "-NoProfile -ExecutionPolicy Bypass -STA -WindowStyle Hidden -File \"" +
                                          app("bin/quira-tray.ps1") + "\" -Addr 127.0.0.1:9200",
                                      app("bin"),
                                      "Quira Timestamping tray \u2014 polls GET /status; hold id \u2260 evidence."}));
  // And a real PowerShell grammar parses it.
  const fs::path script = sb.write("shortcut.ps1", args[4]);
  const std::string lint =
      std::string(DEZOZ_SOURCE_DIR) + "/scripts/lint-powershell '" DEZOZ_PSLINT_DIR "' '" + script.string() + "'";
  // std::system returns 0 only when the lint script accepts the file.
  EXPECT_EQ(std::system(lint.c_str()), 0) << args[4];

  r = sb.run({"menubar", "--install"}, "", exe);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "menubar --install: exit status 1: Exception calling Save\n");
  // Two calls in all: the failed Save is not retried, and the planted working-folder scripts are
  // never run.
  EXPECT_EQ(calls(), 2);
}

TEST_F(Menubar, UninstallRemovesTheShortcutEvenWhenItIsAlreadyGone) {
  // No scripts at all, so uninstall must delete the link itself without any call to the fake.
  const std::string exe = place({});
  plantInWorkingFolder();  // a planted installer would answer 97: no scenario
  fs::create_directories(link.parent_path());
  std::ofstream(link) << "lnk";
  // The second round finds the link already gone and must still report success with the same
  // message.
  for (int i = 0; i < 2; ++i) {
    auto r = sb.run({"menubar", "-uninstall"}, "", exe);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Removed Startup shortcut: " + link.string() + "\n");
    EXPECT_FALSE(fs::exists(link));
  }
  EXPECT_EQ(calls(), 0);
}

TEST_F(Menubar, WithoutTheTrayScriptFallsBackToTrayStatusAndIgnoresTheWorkingFolder) {
  const std::string exe = place({});
  plantInWorkingFolder();
  const testing_cli::LoopbackPort refused(false);  // no helper answers there
  // Points tray-status at a closed port so that it reports the helper as down.
  sb.setEnv("QUIRA_IPP_ADDR", refused.addr());
  auto r = sb.run({"menubar"}, "", exe);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The paths the tray script search tried, in order: app/bin, app, then the sandbox root. The
  // working folder is absent from the list.
  const std::string tried = app("bin/platform/windows/scripts/quira-tray.ps1") + ", " +
                            app("platform/windows/scripts/quira-tray.ps1") + ", " +
                            (sb.root() / "platform/windows/scripts/quira-tray.ps1").string();
  EXPECT_EQ(r.err, "menubar: quira-tray.ps1 not found (not found: platform/windows/scripts/quira-tray.ps1 (tried " +
                       tried + "))\nfallback: dezoz-idava tray-status --open\n");
  // tray-status names the serve command to start the missing helper at that address.
  EXPECT_NE(r.out.find("helper: down (start: dezoz-idava serve --addr " + refused.addr() + ")"), std::string::npos)
      << r.out;
  EXPECT_EQ(calls(), 0);
  // tray-status --open opened a page of its own.
  for (int i = 0; i < 600 && !fs::exists(sb.fakes() / "xdg-open.log"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::exists(sb.fakes() / "xdg-open.log"));
}

}  // namespace
