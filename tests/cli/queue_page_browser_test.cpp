// The queue page in a real browser (headless Chromium): it renders, and a hostile title
// stays text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/harness.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

TEST(QueuePageInBrowser, RendersAndKeepsAHostileTitleAsText) {
  auto chromium = platform::lookPath("chromium");
  if (!chromium) GTEST_SKIP() << "chromium is not installed (scripts/bootstrap installs it)";
  testing_cli::Sandbox sb;
  const std::string id = "20250301-090000-aaaaaa";
  sb.write("pending/" + id + ".pdf", "%PDF-1.4\n");
  sb.write("pending/" + id + ".json",
           "{\"id\":\"" + id +
               "\",\"title\":\"<img src=x onerror=\\\"document.body.setAttribute('data-pwned','1')\\\">Q3 & co\","
               "\"source\":\"ipp\",\"reason\":\"no key\",\"created\":\"2025-03-01T09:00:00Z\"}");
  auto page = sb.run({"pending", "--html"});
  ASSERT_EQ(page.exitCode, 0);
  const fs::path html = sb.write("queue.html", page.out);

  auto r = platform::runProcess(
      {.argv = {*chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--user-data-dir=" + (sb.root() / "chromium").string(), "--dump-dom", "file://" + html.string()},
       .extraEnv = {{"HOME", sb.home().string()}}});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->exitCode, 0) << r->err;
  const std::string& dom = r->out;
  EXPECT_NE(dom.find("<title>Print job queue \u00b7 Quira Timestamping</title>"), std::string::npos);
  EXPECT_NE(dom.find("<td class=\"mono\">" + id + "</td>"), std::string::npos);
  EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.body.setAttribute('data-pwned','1')\"&gt;Q3 &amp; co"),
            std::string::npos);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_EQ(dom.find("data-pwned=\"1\""), std::string::npos);
  EXPECT_NE(dom.find("class=\"pill warn\""), std::string::npos);
}

}  // namespace
