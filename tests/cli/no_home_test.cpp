// Without a home folder the program says so; nothing of the user's (key, token, settings)
// is ever looked up from, or written to, the working folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "unit/support/slurp.h"

namespace {

namespace fs = std::filesystem;

TEST(NoHome, AKeyInTheWorkingFolderIsNeverUsed) {
  testing_cli::SandboxServer service;
  testing_cli::Sandbox sb;
  sb.useService(service.url());
  sb.unsetEnv("HOME");
  const fs::path cwd = sb.root() / "downloads";
  sb.write("downloads/.quira/rarezu-token", "rArezu-planted-0000000\n");
  sb.write("downloads/.quira/auth.properties", "access_token=tok-planted\n");
  sb.write("downloads/report.pdf", testsupport::slurp(std::string(DEZOZ_SOURCE_DIR) + "/tests/peer/data/one-page.pdf"));
  sb.setWorkDir(cwd);
  auto r = sb.run({"stamp", "--out-dir", (sb.root() / "out").string(), "report.pdf"});
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.err.find("no home folder"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(sb.root() / "out") && !fs::is_empty(sb.root() / "out"));
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd / ".quira"), fs::directory_iterator()), 2);
}

}  // namespace
