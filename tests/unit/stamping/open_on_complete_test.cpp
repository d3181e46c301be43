/*
 * Tests openOnComplete, which reads the open mode and its source from the settings layers and
 * writes that choice to the job log. It then hands the target, or the target's folder, to the
 * system opener. SetUp puts a temporary bin first on PATH; fakeOpener writes an xdg-open script
 * there that appends each argument it gets as a line in "opened" and exits with a chosen code. In
 * pdf mode the call waits for the opener and logs its exit code. In folder mode the opener can
 * still be running after the call returns, hence waitForLine.
 */
#include "stamping/open_on_complete.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scoped_env.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class OpenOnComplete : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", tmp.str("home"));
    env.set("ProgramData", tmp.str("pd"));
    env.set("QUIRA_OPEN_ON_COMPLETE", std::nullopt);
    env.set("PATH", tmp.str("bin") + ":/usr/bin:/bin");
    fs::create_directories(tmp.path() / "bin");
    // vlog::init returns the log file's path, which the tests read back. The target's folder name
    // holds a space to show the path travels as one argument.
    logPath = vlog::init("opentest", false);
    target = tmp.str("out dir/Report-quira-timestamp-x.pdf");
    fs::create_directories(tmp.path() / "out dir");
    std::ofstream(target) << "%PDF-";
  }
  // A fake opener that records its arguments and exits with `code`.
  void fakeOpener(int code) {
    const fs::path p = tmp.path() / "bin" / "xdg-open";
    // printf '%s\n' "$@" writes one line per argument, so a path split at its space would show up
    // as two lines.
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << tmp.str("opened") << "\"\nexit " << code << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The opener's record once its line is complete (it runs on after the call returns).
  std::string waitForLine(const std::string& path) {
    std::string text;
    EXPECT_TRUE(testsupport::waitUntil([&] { return (text = read(path)).ends_with('\n'); })) << path;
    return text;
  }
  TempDir tmp;
  ScopedEnv env;
  std::string logPath, target;
  vlog::JobLog job{"J-open"};
};

// Mode "none" logs its environment source and skips the opener, so "opened" is never created.
TEST_F(OpenOnComplete, NoneLogsItsSourceAndOpensNothing) {
  fakeOpener(0);
  env.set("QUIRA_OPEN_ON_COMPLETE", "none");
  stamping::openOnComplete(job, target);
  EXPECT_NE(
      read(logPath).find("job=J-open open-on-complete: mode=none (from env QUIRA_OPEN_ON_COMPLETE) \u2014 not opening"),
      std::string::npos);
  EXPECT_FALSE(fs::exists(tmp.str("opened")));
}

// With no mode set, folder mode applies. A missing target is logged at ERROR with the stat
// failure, and nothing is opened.
TEST_F(OpenOnComplete, MissingTargetIsLoggedAsAnError) {
  fakeOpener(0);
  fs::remove(target);
  stamping::openOnComplete(job, target);
  EXPECT_NE(read(logPath).find("ERROR opentest pid="), std::string::npos);
  EXPECT_NE(read(logPath).find("open-on-complete: mode=folder target missing \"" + target + "\": stat " + target +
                               ": no such file or directory"),
            std::string::npos)
      << read(logPath);
  EXPECT_FALSE(fs::exists(tmp.str("opened")));
}

// "opened" is read right after the call with no waiting, which relies on pdf mode waiting for the
// opener. Exit code 3 is logged as FAILED.
TEST_F(OpenOnComplete, PdfModeWaitsForTheOpenerAndLogsItsFailure) {
  fakeOpener(3);
  env.set("QUIRA_OPEN_ON_COMPLETE", "pdf");
  stamping::openOnComplete(job, target);
  EXPECT_EQ(read(tmp.str("opened")), target + "\n");
  EXPECT_NE(read(logPath).find("open-on-complete: mode=pdf (from env QUIRA_OPEN_ON_COMPLETE) target=\"" + target +
                               "\" FAILED: open returned 3"),
            std::string::npos)
      << read(logPath);
}

// No variable is set, so the mode is folder "from default". The opener receives the containing
// "out dir" as a single argument.
TEST_F(OpenOnComplete, FolderModeRevealsTheFolderInOnePiece) {
  fakeOpener(0);
  stamping::openOnComplete(job, target);
  EXPECT_NE(read(logPath).find("open-on-complete: mode=folder (from default) target=\"" + target + "\" OK"),
            std::string::npos);
  EXPECT_EQ(waitForLine(tmp.str("opened")), tmp.str("out dir") + "\n");
}

}  // namespace
