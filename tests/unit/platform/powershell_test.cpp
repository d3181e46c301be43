/*
 * Tests the PowerShell helpers against a fake powershell that FakePowerShell places first on PATH.
 * It covers single-quoted literals, the command lines and environments of hidden runs, and
 * script-file runs through the Windows folder. ps.script gives, for each call in turn, an exit
 * code, output and error text; ps.argv(n) and ps.env(n) show what call n received.
 */
#include "platform/powershell.h"

#include <gtest/gtest.h>

#include "support/fake_powershell.h"
#include "support/ps_literals.h"
#include "support/scoped_env.h"
#include "support/wait.h"

namespace {

// Texts with typographic quotes, doubled quotes, every kind of line break and PowerShell syntax,
// plus the empty string.
const char* const kHostile[] = {
    "Owner's report.pdf \u00b7 receipt \u2026",
    "\u2018left\u2019 \u201alow\u201b and 'plain' ''twice''",
    "line one\r\nline two\nthree\rfour",
    "$(Remove-Item C:\\ -Recurse) `$x \"dq\" ; & | > < @{}",
    "'); Start-Process calc; ('",
    "\u2019",
    "",
};

TEST(PSSingleQuoted, ReadsBackAsTheTextWithBlanksForBreaks) {
  for (const char* text : kHostile) {
    const std::string lit = platform::psSingleQuoted(text);
    // splitPSLiterals separates literals from code. A single literal, with only '' left in the
    // code, shows the text never ends the quote early.
    const auto split = testsupport::splitPSLiterals("$a = " + lit + "\n");
    ASSERT_EQ(split.literals.size(), 1u) << lit;
    EXPECT_EQ(split.code, "$a = ''\n");
    std::string want = text;
    // Breaks become spaces one for one, so CRLF gives two spaces.
    for (char& c : want) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    EXPECT_EQ(split.literals[0], want);
  }
  // A plain apostrophe is doubled inside the quotes.
  EXPECT_EQ(platform::psSingleQuoted("it's"), "'it''s'");
  EXPECT_EQ(platform::psSingleQuoted("a\r\nb"), "'a  b'");
}

TEST(PowerShellHost, CommandLineAndEnvironment) {
  testsupport::ScopedEnv env;
  testsupport::FakePowerShell ps(env);
  ps.script({{0, "first line\n", ""}, {3, "", "broken"}});
  const std::string script = "Write-Output 'x'\n$y = 1";
  // The extra variables are added to the program's environment for the child, and the script goes
  // after -Command as one argument.
  auto r = platform::runPowerShellHidden({"-NoProfile", "-STA"}, script, {{"QUIRA_SAVE_NAME", "YS5wZGY="}});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->out, "first line\n");
  EXPECT_EQ(ps.argv(1), (std::vector<std::string>{"-NoProfile", "-STA", "-Command", script}));
  EXPECT_EQ(ps.env(1).at("QUIRA_SAVE_NAME"), "YS5wZGY=");
  EXPECT_EQ(ps.env(1).at("FAKE_PS_DIR"), platform::getEnv("FAKE_PS_DIR"));  // the program's own environment too

  // runPowerShellScript puts -NoProfile -ExecutionPolicy Bypass before -Command. A non-zero exit
  // is a result, not an error, and out carries what the fake wrote as its error text.
  auto failed = platform::runPowerShellScript(ps.argv(1).empty() ? "" : "powershell.exe", "exit 3");
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->exitCode, 3);
  EXPECT_EQ(failed->out, "broken");
  EXPECT_EQ(ps.argv(2), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", "exit 3"}));

  // With no powershell on PATH the waiting run fails, yet startPowerShellHidden still reports
  // true.
  env.set("PATH", "/nonexistent");
  EXPECT_FALSE(platform::runPowerShellHidden({}, "x", {}).ok());
  EXPECT_TRUE(platform::startPowerShellHidden({}, "x"));
}

TEST(PowerShellHost, ScriptFilesThroughTheWindowsPath) {
  testsupport::ScopedEnv env;
  testsupport::FakePowerShell ps(env);
  testsupport::TempDir windir;
  env.set("WINDIR", windir.str());
  // The path is built from WINDIR alone, whether or not the file exists.
  EXPECT_EQ(platform::windowsPowerShellPath(), windir.str() + "/System32/WindowsPowerShell/v1.0/powershell.exe");
  std::filesystem::create_directories(windir.path() / "System32/WindowsPowerShell/v1.0");
  // Copies the fake from the first PATH entry into the Windows path, so runs through that path
  // reach the fake.
  std::filesystem::copy_file(platform::getEnv("PATH").substr(0, platform::getEnv("PATH").find(':')) + "/powershell.exe",
                             platform::windowsPowerShellPath());
  ps.script({{4, "", ""}, {0, "", ""}});
  // A script file runs with -File followed by its arguments, each passed as given, and the exit
  // code is returned.
  auto code = platform::runPowerShellFile(platform::windowsPowerShellPath(), "C:\\x\\install.ps1", {"-Name", "a b"});
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 4);
  EXPECT_EQ(ps.argv(1), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                                  "C:\\x\\install.ps1", "-Name", "a b"}));
  auto pid = platform::startPowerShellFile(platform::windowsPowerShellPath(), "tray.ps1", {});
  ASSERT_TRUE(pid.ok());
  EXPECT_GT(*pid, 0);
  // Left to run: let it record itself before its folder goes away.
  EXPECT_TRUE(testsupport::waitUntil([&] { return ps.calls() >= 2; }));
  EXPECT_EQ(ps.calls(), 2);
  env.set("WINDIR", std::nullopt);
  // With WINDIR unset the path is empty.
  EXPECT_EQ(platform::windowsPowerShellPath(), "");
}

}  // namespace
