// The print helper end to end: the built program serving on a free loopback port, ipptool
// printing to it, the sandbox service stamping, the fake powershell.exe answering the
// sign-in dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "desktop/base64.h"
#include "net/http.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Background;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

constexpr const char* kGood = "rArezu-good-000000000";
constexpr const char* kBroken = "rArezu-broken-0000000";

using testsupport::slurp;

class ServeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service.url().empty());
    sb.useService(service.url());
    sb.setEnv("QUIRA_ALLOW_INSECURE_PORTAL", "1");
    sb.setEnv("QUIRA_FALLBACK_DIR", drop().string());
    fs::create_directories(sb.home() / ".quira");
  }
  fs::path drop() const { return sb.root() / "drop"; }
  fs::path out() const { return sb.root() / "out"; }
  fs::path spool() const { return sb.root() / "xdg-cache/Quira/DodurOdodu/spool/ipp"; }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port); }
  void saveKey(const std::string& key) { sb.write("home/.quira/rarezu-token", key + "\n"); }
  std::string log() { return testing_cli::helperLogs(sb); }
  bool logged(const std::string& text) { return log().find(text) != std::string::npos; }

  // Starts the helper and waits until its printer answers.
  std::unique_ptr<Background> serve(std::vector<std::string> args = {}) {
    std::vector<std::string> argv = {"serve", "-out-dir", out().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (std::find(args.begin(), args.end(), "-addr") == args.end()) argv.insert(argv.end(), {"-addr", addr()});
    auto helper = std::make_unique<Background>(sb, argv, "serve-" + std::to_string(++started));
    EXPECT_TRUE(testsupport::waitUntil([&] { return testing_cli::helperAnswers(addr()) || !helper->running(); }));
    EXPECT_TRUE(helper->running()) << helper->err();
    return helper;
  }
  // Prints one document with ipptool and waits for its job to end; ipptool's report.
  platform::ProcessResult print(const fs::path& file, const std::string& format, const std::string& title) {
    return sb.run(
        {"-t", "-d", "filename=" + file.string(), "-d", "format=" + format, "-d", "jobname=" + title,
         "ipp://" + addr() + "/ipp/print", std::string(DEZOZ_SOURCE_DIR) + "/tests/cli/data/print-and-wait.test"},
        "", "/usr/bin/ipptool");
  }
  // Finished certificates: a hidden name is one still being written.
  std::vector<fs::path> certificates() const {
    auto all = testing_cli::filesContaining(out(), "-quira-timestamp-");
    std::erase_if(all, [](const fs::path& p) { return p.filename().string().starts_with("."); });
    return all;
  }
  std::vector<fs::path> held() const { return testing_cli::filesContaining(sb.root() / "pending", ".json"); }

  Sandbox sb;
  SandboxServer service{{std::string(kBroken) + "=500"}};
  int port = testing_cli::freePort();
  int started = 0;
  const fs::path pdf = fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf";
};

TEST_F(ServeCommand, APrintedPDFBecomesACertificateAndItsJobCompletes) {
  saveKey(kGood);
  auto helper = serve();
  auto r = print(pdf, "application/pdf", "C:\\docs\\Quarterly report.docx");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("job-state (enum) = completed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("job-state-message (textWithoutLanguage) = timestamped"), std::string::npos) << r.out;
  const auto certs = certificates();
  ASSERT_EQ(certs.size(), 1u);
  EXPECT_EQ(certs[0].filename().string().rfind("Quarterly-report-quira-timestamp-", 0), 0u) << certs[0];
  EXPECT_EQ(slurp(out() / "Quarterly report.pdf"), slurp(pdf));
  EXPECT_TRUE(testing_cli::filesContaining(spool(), "").empty());  // the spooled document is gone
  EXPECT_TRUE(logged("process: source=ipp title=\"C:\\\\docs\\\\Quarterly report.docx\" user=\"tester\""));
  EXPECT_TRUE(logged("stamp: OK in "));
  EXPECT_TRUE(logged("api: POST " + service.url() + "/v1/timestamp \u2192 HTTP 200 in "));

  // The held-jobs views answer on the printer's port.
  net::Request req;
  req.url = "http://" + addr() + "/status";
  auto status = net::exchange(req);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(status->status, 200);
  EXPECT_NE(status->body.find("\"count\": 0,"), std::string::npos) << status->body;
  req.url = "http://" + addr() + "/";
  auto health = net::exchange(req);
  ASSERT_TRUE(health);
  EXPECT_NE(health->body.find("held-count: 0\nheld-state: Pending receipt\nsigning-key: present\n"), std::string::npos)
      << health->body;
}

// A job that cannot be stamped for a reason other than the key (a service error, bytes that
// are not a PDF whatever was declared) ends aborted, and what the user printed stays in the
// spool: nothing is held, nothing is lost.
TEST_F(ServeCommand, AJobThatCannotBeStampedIsAbortedAndKeptInTheSpool) {
  saveKey(kBroken);  // the service answers this key with an error
  auto helper = serve();
  const struct {
    const char* name;
    fs::path file;
    const char* format;
    const char* message;
  } cases[] = {
      {"not a PDF", sb.write("page.pwg", "RaS2" + std::string(2000, '\x01')), "image/pwg-raster",
       "received image/pwg-raster (not PDF); raster\u2192PDF conversion is not implemented"},
      // The bytes decide, not the format the client declared.
      {"declared a PDF, is text", sb.write("notapdf.pdf", "plain text, not a PDF\n"), "application/pdf",
       "received application/pdf (not PDF); "},
      {"a service error", pdf, "application/pdf", "zapier stamp HTTP 500: "},
  };
  size_t kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = print(c.file, c.format, c.name);
    EXPECT_NE(r.out.find("job-state (enum) = aborted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("job-state-message (textWithoutLanguage) = ") + c.message), std::string::npos)
        << r.out;
    const auto spooled = testing_cli::filesContaining(spool(), "");
    ASSERT_EQ(spooled.size(), ++kept);
    EXPECT_EQ(
        std::count_if(spooled.begin(), spooled.end(), [&](const fs::path& p) { return slurp(p) == slurp(c.file); }), 1);
  }
  EXPECT_TRUE(certificates().empty());
  EXPECT_TRUE(held().empty());
}

TEST_F(ServeCommand, WithoutAKeyTheJobIsHeldAndAKeySavedElsewhereStampsItWithoutAPrompt) {
  fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/fakes/powershell.exe", sb.fakes() / "powershell.exe");
  fs::create_directories(sb.root() / "ps");
  sb.setEnv("FAKE_PS_DIR", (sb.root() / "ps").string());
  sb.write("ps/scenario", "0\tcancel\n");
  sb.setEnv("QUIRA_PROMPT_FOR_FILENAME", "0");  // no Save As dialog before the stamp
  auto helper = serve();
  auto r = print(pdf, "application/pdf", "Minutes");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("job-state (enum) = completed"), std::string::npos) << r.out;
  ASSERT_EQ(held().size(), 1u) << log();
  EXPECT_TRUE(logged("process: HELD as pending "));
  EXPECT_TRUE(logged("notify: Sign in to finish timestamp \u2014 Minutes \u00b7 Pending receipt \u00b7 hold "));
  EXPECT_TRUE(logged(" \u00b7 http://" + addr() + "/queue"));
  // The sign-in runs in the background and is cancelled.
  ASSERT_TRUE(testsupport::waitUntil([&] { return logged("pending: sign-in cancelled; 1 job(s) kept in"); })) << log();
  const std::string env = slurp(sb.root() / "ps/call-1.env");
  EXPECT_NE(
      env.find("QUIRA_DLG_MSG=" + desktop::base64Encode("No Quira signing key is set up for this user yet. "
                                                        "Please sign in or create an account.\n\n1 print job(s) "
                                                        "are saved and will be timestamped as soon as you sign in.")),
      std::string::npos);

  // Another process saves a key: the helper's watch picks it up within about 30 seconds.
  saveKey(kGood);
  ASSERT_TRUE(testsupport::waitUntil([&] { return certificates().size() == 1; }, std::chrono::seconds(75))) << log();
  EXPECT_TRUE(testsupport::waitUntil([&] { return held().empty(); }));
  EXPECT_TRUE(logged("pending: a new key was saved; retrying held jobs"));
  EXPECT_FALSE(fs::exists(sb.root() / "ps/call-2.argv"));  // no second prompt
}

TEST_F(ServeCommand, ASecondHelperOnTheSamePortEndsWithExitCodeOne) {
  saveKey(kGood);
  auto first = serve();
  auto r = sb.run({"serve", "-no-watch", "-addr", addr()});
  EXPECT_EQ(r.exitCode, 1);
  // Its log lines are echoed to standard error; the error itself comes last, on a line of its own.
  EXPECT_TRUE(std::regex_search(r.err, std::regex("\nlisten 127\\.0\\.0\\.1:[0-9]+: .*\\(is another helper / user "
                                                  "session already running\\?\\)\n$")))
      << r.err;
  EXPECT_TRUE(logged("helper exiting: listen " + addr()));
  EXPECT_TRUE(first->running());
}

TEST_F(ServeCommand, ADroppedPDFIsStampedUnderAPrintedTitle) {
  saveKey(kGood);
  Background helper(sb, {"serve", "-no-ipp", "-out-dir", out().string()}, "serve-noipp");
  ASSERT_TRUE(testsupport::waitUntil([&] { return logged("watch: polling " + drop().string()); })) << helper.err();
  EXPECT_TRUE(fs::is_directory(drop()));  // made by the helper on its first start
  fs::copy_file(pdf, drop() / ".incoming");
  fs::rename(drop() / ".incoming", drop() / "anything.pdf");
  ASSERT_TRUE(testsupport::waitUntil([&] { return certificates().size() == 1; })) << log();
  EXPECT_TRUE(std::regex_match(certificates()[0].filename().string(),
                               std::regex("Printed-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}-quira-timestamp-.*\\.pdf")))
      << certificates()[0];
  EXPECT_FALSE(testing_cli::helperAnswers(addr()));
  EXPECT_FALSE(logged("status: queue http://"));
  EXPECT_FALSE(logged("ERROR")) << log();
  EXPECT_TRUE(helper.running());
}

TEST_F(ServeCommand, AddressDebugSwitchAndStartLine) {
  saveKey(kGood);
  sb.write("fakes/reg.exe",
           "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/reg.args\"\n"
           "printf '\\r\\nHKEY_LOCAL_MACHINE\\\\Software\\\\Quira\\\\DodurOdodu\\r\\n    Debug    REG_DWORD    "
           "0x1\\r\\n'\n");
  fs::permissions(sb.fakes() / "reg.exe", fs::perms::owner_all);
  sb.setEnv("QUIRA_IPP_ADDR", addr());
  {
    Background helper(sb, {"serve", "-no-watch"}, "serve-env");
    ASSERT_TRUE(testsupport::waitUntil([&] { return testing_cli::helperAnswers(addr()); })) << helper.err();
  }
  EXPECT_EQ(slurp(sb.fakes() / "reg.args"), "query HKLM\\Software\\Quira\\DodurOdodu /v Debug\n");
  EXPECT_TRUE(
      std::regex_search(log(), std::regex("INFO helper pid=[0-9]+ job=- ==== dezoz-idava helper 0\\.3\\.6 start "
                                          "exe=\"[^\"]+/dezoz-idava\" os=linux/(amd64|arm64) host=\\S* home=\"" +
                                          sb.home().string() + "\" log=\"[^\"]+\" debug=true\n")))
      << log();
  EXPECT_TRUE(logged("auth: preferred=zapier rArezu-token=present jwt(auth.properties)=missing (open "));
  EXPECT_TRUE(logged("DEBUG helper"));

  const int other = testing_cli::freePort();
  const std::string otherAddr = "127.0.0.1:" + std::to_string(other);
  Background helper(sb, {"serve", "-no-watch", "-addr", otherAddr}, "serve-flag");
  EXPECT_TRUE(testsupport::waitUntil([&] { return testing_cli::helperAnswers(otherAddr); })) << helper.err();
  EXPECT_FALSE(testing_cli::helperAnswers(addr()));
}

}  // namespace
