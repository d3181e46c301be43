/*
 * Tests the desktop notification and save-as helpers, mostly through real child processes.
 * Scripted fakes stand in for notify-send and PowerShell, and each records its arguments and
 * environment so the tests can check exactly what was launched. The checks cover how the queue URL
 * is chosen, how caller text is kept out of the PowerShell code, and when a notification is sent.
 * They also cover how a save name and a free .pdf path are derived, which folder the dialog starts
 * in, and how the dialog's reply line is parsed, ending with strict base64.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "desktop/base64.h"
#include "desktop/notify.h"
#include "desktop/saveas.h"
#include "held/helper_addr.h"
#include "support/fake_powershell.h"
#include "support/ps_literals.h"
#include "support/scoped_env.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

TEST(Notify, QueueURLChoice) {
  testsupport::ScopedEnv env;
  // The helper address is process-wide state, so it is cleared before the cases and again at the
  // end, keeping other tests in the same binary unaffected.
  held::setHelperAddr("");
  const struct {
    std::string helper;
    std::optional<std::string> ipp;
    std::string want;
  } cases[] = {
      {"", std::nullopt, "http://127.0.0.1:8631/queue"},
      {"", "192.168.1.5:8631", "http://127.0.0.1:8631/queue"},
      {"", "[::1]:9000", "http://[::1]:9000/queue"},
      {"127.0.0.1:9100", "[::1]:9000", "http://127.0.0.1:9100/queue"},
      {"0.0.0.0:9100", "localhost:7", "http://localhost:7/queue"},
  };
  for (const auto& c : cases) {
    held::setHelperAddr(c.helper);
    env.set("QUIRA_IPP_ADDR", c.ipp);
    // Streaming the helper value labels which case failed.
    EXPECT_EQ(desktop::notifyQueueURL(), c.want) << c.helper;
  }
  held::setHelperAddr("");
}

// The script is split into code and string literals. The code part must be identical for hostile
// and trivial inputs, so no quote, line break or $( ) in the title or body can end a literal and
// become code.
TEST(Notify, CallerTextsStayInsideLiterals) {
  const std::string title = "Owner's \u2018report\u2019\r\n$(Stop-Computer)";
  const std::string body = "Owner's report.pdf \u00b7 receipt \u2026 \u201a\u201b'); calc; ('";
  const auto hostile = testsupport::splitPSLiterals(desktop::notifyScript("http://127.0.0.1:8631/queue", title, body));
  const auto plain = testsupport::splitPSLiterals(desktop::notifyScript("u", "t", "b"));
  EXPECT_EQ(hostile.code, plain.code);  // the code around the literals does not change
  // CR and LF in the title each become a space, so the title stays on one line: "\r\n" turns into
  // the two spaces seen here.
  EXPECT_NE(std::find(hostile.literals.begin(), hostile.literals.end(), "Owner's \u2018report\u2019  $(Stop-Computer)"),
            hostile.literals.end());
  // The body mixes ASCII and typographic single quotes with a "'); calc; ('" breakout attempt, yet
  // it must come back as one literal equal to the input.
  EXPECT_NE(std::find(hostile.literals.begin(), hostile.literals.end(), body), hostile.literals.end());
  // In the split code every literal shows as '', so these finds pin where the texts go: the
  // balloon tip's two text arguments with an 8000 ms timeout, and the value assigned to $n.Text.
  EXPECT_NE(plain.code.find("ShowBalloonTip(8000, '', '', [System.Windows.Forms.ToolTipIcon]::Info)"),
            std::string::npos);
  EXPECT_NE(plain.code.find("$n.Text = ''"), std::string::npos);
}

// One call is made for each quiet case: opted out with a bus, no bus variable, and an empty bus
// variable. Only the final call, with a bus and no opt-out, may start notify-send.
TEST(Notify, GoesToTheSessionsNotificationServiceOnlyWithASessionBus) {
  testsupport::ScopedEnv env;
  testsupport::TempDir dir;
  // A notify-send that writes its arguments, one a line, to a file of its own per start.
  const fs::path fake = dir.path() / "notify-send";
  // $$ is the shell's process id, so every start writes its own file. Writing to .tmp and then
  // renaming to .args means calls() never reads a half-written record.
  std::ofstream(fake) << "#!/bin/sh\nn=$$\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.str()
                      << "/call-$n.tmp\"\n"
                      << "mv \"" << dir.str() << "/call-$n.tmp\" \"" << dir.str() << "/call-$n.args\"\n";
  // The fake is made executable, and PATH puts its folder first so it is found before any real
  // notify-send.
  fs::permissions(fake, fs::perms::owner_all);
  env.set("PATH", dir.str() + ":/usr/bin:/bin");
  // The runtime dir points at a path that was never created.
  env.set("XDG_RUNTIME_DIR", dir.str("no-runtime"));
  // Lists only the completed .args records, one per start of the fake.
  const auto calls = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().extension() == ".args") out.push_back(e.path().string());
    }
    return out;
  };
  const struct {
    std::optional<std::string> off, bus;
  } quiet[] = {{"1", "unix:path=/run/user/1/bus"}, {std::nullopt, std::nullopt}, {std::nullopt, ""}};
  for (const auto& c : quiet) {
    env.set("QUIRA_NO_NOTIFY", c.off);
    env.set("DBUS_SESSION_BUS_ADDRESS", c.bus);
    desktop::notifyUser("Final receipt ready", "quiet");
  }
  env.set("QUIRA_NO_NOTIFY", std::nullopt);
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus");
  // The title starts with '-' but follows "--", so notify-send cannot take it as an option. The
  // body is escaped as markup (&amp;, &lt;, &gt;), while the title is passed as given.
  desktop::notifyUser("-Final receipt ready", "a & b <i>.pdf");
  // Started and left to run: wait a bounded while for its record.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !calls().empty(); }));
  // Exactly one record means none of the three quiet calls launched anything.
  ASSERT_EQ(calls().size(), 1u);
  std::ifstream in(calls().front());
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  EXPECT_EQ(args, (std::vector<std::string>{"--app-name=Quira Timestamping", "--", "-Final receipt ready",
                                            "a &amp; b &lt;i&gt;.pdf"}));
}

// Traced cases: each leading "App - " prefix is stripped, a Windows path is cut to its last
// component, and known extensions (.docx, .xlsx, .jpeg, .txt) are replaced while ".markdown" and
// "1.2 final" stay. Also, <, >, : and tab become '-', outer whitespace and trailing dots go, and
// the stem is capped at 120 characters. The cap counts characters, not bytes: é plus 119 y is 120
// characters but 121 bytes.
TEST(SaveAs, NameFromTitle) {
  const auto now = std::chrono::system_clock::now();
  const struct {
    std::string title, want;
  } cases[] = {
      {"Microsoft Word - Report Q3.docx", "Report Q3.pdf"},
      {"Microsoft Word - Microsoft Excel - Sheet.xlsx", "Sheet.pdf"},
      {"C:\\Users\\a\\Desktop\\scan.jpeg", "scan.pdf"},
      {"notes.markdown", "notes.markdown.pdf"},
      {"plan 1.2 final", "plan 1.2 final.pdf"},
      {"a<b>:c", "a-b--c.pdf"},
      {"  tab\there.txt  ", "tab-here.pdf"},
      {"trailing dots...", "trailing dots.pdf"},
      {std::string(300, 'x'), std::string(120, 'x') + ".pdf"},
      {std::string(130, 'x') + ".pdf", std::string(120, 'x') + ".pdf"},
      {"\u00e9" + std::string(200, 'y'), "\u00e9" + std::string(119, 'y') + ".pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::saveNameFromTitle(c.title, now), c.want) << c.title;
  // Titles that leave nothing usable fall back to "Printed " plus a timestamp. Since the time
  // varies, only the prefix and the length of a same-shaped template are compared.
  for (const char* printed : {"", "...", "-", "/", "   "}) {
    const std::string got = desktop::saveNameFromTitle(printed, now);
    EXPECT_TRUE(got.rfind("Printed ", 0) == 0 && got.size() == std::string("Printed 2025-03-01 140509.pdf").size())
        << printed << " -> " << got;
  }
}

// A name without .pdf gets it appended. If that file exists, -2, -3 and so on are tried: filling
// -3 to -998 makes -999 the answer.
TEST(SaveAs, EnsurePDFExtension) {
  testsupport::TempDir tmp;
  const std::string base = tmp.str("report");
  EXPECT_EQ(desktop::ensurePDFExt(base), base + ".pdf");
  std::ofstream(base + ".pdf") << "x";
  EXPECT_EQ(desktop::ensurePDFExt(base), base + "-2.pdf");
  std::ofstream(base + "-2.pdf") << "x";
  EXPECT_EQ(desktop::ensurePDFExt(base), base + "-3.pdf");
  // The extension test ignores case, and a ".pdf" in a folder name does not count as the file's
  // extension.
  EXPECT_EQ(desktop::ensurePDFExt(tmp.str("x.PDF")), tmp.str("x.PDF"));
  EXPECT_EQ(desktop::ensurePDFExt(tmp.str("dir.pdf/name")), tmp.str("dir.pdf/name") + ".pdf");
  for (int n = 3; n <= 998; ++n) std::ofstream(base + "-" + std::to_string(n) + ".pdf") << "x";
  EXPECT_EQ(desktop::ensurePDFExt(base), base + "-999.pdf");
}

TEST(SaveAs, StartFolder) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "last");
  fs::create_directories(tmp.path() / "job");
  // The three callables give the remembered folder, store a new one (nullptr here, since nothing
  // is saved), and make the default folder.
  desktop::SavePlaces places{[&] { return tmp.str("last"); }, nullptr,
                             [&]() -> base::Result<std::string> { return tmp.str("out/Quira Timestamps"); }};
  // Order: the remembered folder while it exists, then the job's folder, then the default folder,
  // which is created on demand.
  EXPECT_EQ(desktop::saveStartDir(tmp.str("job"), places), tmp.str("last"));
  fs::remove(tmp.path() / "last");
  EXPECT_EQ(desktop::saveStartDir(tmp.str("job"), places), tmp.str("job"));
  EXPECT_EQ(desktop::saveStartDir("", places), tmp.str("out/Quira Timestamps"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "out/Quira Timestamps"));
}

// The reply is one line, with surrounding CR/LF ignored. "cancel" is a success holding no path,
// and "ok|" must carry a non-empty, valid base64 path. Any other word, and empty output, is an
// unexpected reply.
TEST(SaveAs, DialogOutputProtocol) {
  EXPECT_FALSE(desktop::parseSaveDialogOutput("\r\ncancel\r\n")->has_value());
  // The path comes back base64-encoded, so backslashes and non-ASCII letters survive the console
  // unchanged.
  EXPECT_EQ(**desktop::parseSaveDialogOutput("ok|" + desktop::base64Encode("C:\\out\\r\u00e9port") + "\r\n"),
            "C:\\out\\r\u00e9port");
  EXPECT_EQ(desktop::parseSaveDialogOutput("ok|").error().message(), "bad dialog output");
  EXPECT_EQ(desktop::parseSaveDialogOutput("ok|@@@").error().message(), "bad dialog output");
  EXPECT_EQ(desktop::parseSaveDialogOutput("ok|YWJj").error().message(), "");
  EXPECT_EQ(desktop::parseSaveDialogOutput("Saved!").error().message(), "unexpected dialog output");
  EXPECT_EQ(desktop::parseSaveDialogOutput("").error().message(), "unexpected dialog output");
}

TEST(SaveAs, AskThroughPowerShell) {
  testsupport::ScopedEnv env;
  testsupport::FakePowerShell ps(env);
  testsupport::TempDir tmp;
  std::string remembered;
  desktop::SavePlaces places{[] { return std::string(); }, [&](const std::string& d) { remembered = d; },
                             [&]() -> base::Result<std::string> { return tmp.str(); }};
  // Four scripted runs, consumed in order: a chosen path, a cancel, an unrecognised reply, and a
  // failing process with text on stderr.
  ps.script({
      {0, "ok|" + desktop::base64Encode(tmp.str("chosen")) + "\r\n", ""},
      {0, "cancel\n", ""},
      {0, "<html>", ""},
      {1, "", "Add-Type failed\n"},
  });
  const vlog::JobLog job("J-test");
  // Neither the remembered folder nor the job folder is set, so the dialog starts in the default
  // folder tmp. The returned choice lacks .pdf, so it gets one appended.
  auto c = desktop::askSaveTarget(job, "Microsoft Word - Invoice 'A'.docx", "", places);
  EXPECT_EQ(c.path, tmp.str("chosen.pdf"));
  EXPECT_TRUE(c.goOn);
  // The folder of the chosen file is passed to the remember callback.
  EXPECT_EQ(remembered, tmp.str());
  const auto argv = ps.argv(1);
  // Eight fixed flags, including -STA, then the script as the ninth argument.
  ASSERT_EQ(argv.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 8),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-STA", "-ExecutionPolicy", "Bypass",
                                      "-WindowStyle", "Hidden", "-Command"}));
  EXPECT_EQ(argv[8], desktop::saveDialogScript());
  // The script text is fixed: the title never enters it. The derived name and start folder travel
  // base64-encoded in the child's environment instead.
  EXPECT_EQ(argv[8].find("Invoice"), std::string::npos);
  EXPECT_EQ(desktop::base64Decode(ps.env(1).at("QUIRA_SAVE_NAME")), "Invoice 'A'.pdf");
  EXPECT_EQ(desktop::base64Decode(ps.env(1).at("QUIRA_SAVE_DIR")), tmp.str());

  c = desktop::askSaveTarget(job, "x", "", places);
  EXPECT_TRUE(c.path.empty());
  // A cancel stops the job, while an unrecognised reply keeps it going with no path, leaving the
  // default folder to be used.
  EXPECT_FALSE(c.goOn);  // cancelled: the job stops
  c = desktop::askSaveTarget(job, "x", "", places);
  EXPECT_TRUE(c.path.empty() && c.goOn);  // unexpected output: default folder
  auto failed = desktop::nativeSaveDialog("x.pdf", tmp.str());
  // The exit status and stderr form the error text, with the trailing newline trimmed.
  EXPECT_EQ(failed.error().message(), "exit status 1: Add-Type failed");
}

// Padding is required, and CR/LF inside the input is skipped. Spaces, '=' before the end, a second
// padded group and characters outside the alphabet all make decoding fail.
TEST(Base64, StrictDecoding) {
  EXPECT_EQ(desktop::base64Encode(""), "");
  EXPECT_EQ(desktop::base64Encode("ab"), "YWI=");
  EXPECT_EQ(desktop::base64Decode("YW\r\nI="), "ab");
  EXPECT_EQ(desktop::base64Decode(""), "");
  for (const char* bad : {"YWI", "YW I=", "Y=WI", "YWI=YWI=", "!!!!"}) EXPECT_FALSE(desktop::base64Decode(bad)) << bad;
}

}  // namespace
