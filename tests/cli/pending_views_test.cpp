// The pending and tray-status commands on the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "unit/support/held_job.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;

void hold(Sandbox& sb, const std::string& id, const std::string& title) {
  testsupport::writeHeldJob(
      sb.root() / "pending",
      {.id = id, .title = title, .source = "ipp", .reason = "no key", .created = "2025-03-01T09:00:00Z"}, "%PDF-1.4\n");
}

TEST(PendingCommand, EmptyQueue) {
  Sandbox sb;
  auto r = sb.run({"pending"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Pending print jobs \u00b7 Pending receipt\nFolder: " + (sb.root() / "pending").string() +
                       "\n(empty) \u2014 nothing waiting for a signing key\nNote: Only a final receipt is evidence "
                       "\u2014 hold ids are local queue handles, not proof.\n");
  r = sb.run({"queue", "-json"});
  EXPECT_NE(r.out.find("\"count\": 0"), std::string::npos);
  EXPECT_NE(r.out.find("\"jobs\": []"), std::string::npos);
  EXPECT_NE(r.out.find("\"state\": \"Pending receipt\""), std::string::npos);  // no key saved
  sb.setEnv("RAREZU_TOKEN", "rArezu-0123456789abcdef");
  r = sb.run({"pending", "--json", "--html"});
  EXPECT_NE(r.out.find("\"state\": \"Printer ready\""), std::string::npos);
  EXPECT_EQ(sb.run({"pending", "-bogus"}).exitCode, 2);
  EXPECT_EQ(sb.run({"pending", "-h"}).exitCode, 0);
}

TEST(PendingCommand, TableCutsLongTitlesAndThePageEscapes) {
  Sandbox sb;
  hold(sb, "20250301-090000-aaaaaa", "<b>\"Quarterly\" report & appendix B</b>");
  hold(sb, "20250301-100000-bbbbbb", "");
  auto r = sb.run({"pending"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("HOLD_ID                 TITLE                         STATE             CREATED\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("20250301-090000-aaaaaa  <b>\"Quarterly\" report & a\u2026    Pending receipt   "
                       "2025-03-01T09:00:00Z\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("20250301-100000-bbbbbb  (untitled)"), std::string::npos);
  EXPECT_NE(r.out.find("\n2 held \u00b7 sign in / setup key to stamp\n"), std::string::npos);
  r = sb.run({"pending", "--html"});
  EXPECT_NE(r.out.find("&lt;b&gt;&quot;Quarterly&quot; report &amp; appendix B&lt;/b&gt;"), std::string::npos);
}

TEST(TrayStatus, DownHelperAndOpeningATemporaryPage) {
  Sandbox sb;
  sb.write("fakes/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/opened\"\n");
  fs::permissions(sb.fakes() / "xdg-open", fs::perms::owner_all);
  auto r = sb.run({"tray-status", "--addr", "192.168.1.5:8631", "--open"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Quira Timestamping \u00b7 Sign in to finish timestamp\nhelper down \u00b7 no signing key \u00b7 queue "
            "empty\nheld: 0 \u00b7 state: Pending receipt\nsigning-key: missing \u2014 run dezoz-idava setup\n"
            "helper: down (start: dezoz-idava serve --addr 192.168.1.5:8631)\nqueue:  dezoz-idava pending --html\n"
            "Only a final receipt is evidence \u2014 hold ids are local queue handles, not proof.\n");
  std::string opened;
  EXPECT_TRUE(testsupport::waitUntil([&] {
    std::ifstream in(sb.home() / "opened");
    return std::getline(in, opened) && !in.eof();  // a whole line, not one still being written
  }));
  EXPECT_EQ(fs::path(opened).parent_path(), sb.tmp());
  EXPECT_EQ(fs::path(opened).filename().string().rfind("quira-queue-", 0), 0u);
  EXPECT_TRUE(fs::exists(opened));

  sb.setEnv("QUIRA_IPP_ADDR", "127.0.0.1:1");
  r = sb.run({"status", "-json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\"addr\": \"127.0.0.1:1\""), std::string::npos);
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(sb.run({"tray-status", "--addr"}).exitCode, 2);
}

// `pending --retry` stamps the held jobs now: exit 0 when none is left, 1 with the reason
// while some stay held.
TEST(PendingCommand, RetryStampsNowAndSaysWhyJobsStayHeld) {
  Sandbox sb;
  testing_cli::SandboxServer service{{"rArezu-revoked-000000=401"}};
  sb.useService(service.url());
  hold(sb, "20250301-090000-aaaaaa", "first.pdf");
  hold(sb, "20250301-100000-bbbbbb", "second.pdf");
  sb.write("home/.quira/rarezu-token", "rArezu-revoked-000000\n");
  auto r = sb.run({"pending", "--retry"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "0 stamped, 2 still held\n");
  EXPECT_NE(r.err.find("still held: zapier stamp HTTP 401"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("run dezoz-idava setup"), std::string::npos) << r.err;

  sb.write("home/.quira/rarezu-token", "rArezu-good-000000000\n");
  sb.setEnv("QUIRA_PROMPT_FOR_FILENAME", "0");
  r = sb.run({"pending", "--retry"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "2 stamped, 0 still held\n");
  EXPECT_EQ(testing_cli::filesContaining(sb.home() / "Documents/Quira Timestamps", "-quira-timestamp-").size(), 2u);
}

}  // namespace
