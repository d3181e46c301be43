/*
 * Tests openOnComplete, which takes its mode from QUIRA_OPEN_ON_COMPLETE or the folder default,
 * logs a job line and runs the platform opener. The fixture points HOME, ProgramData and PATH into
 * a temp folder and starts file logging. It also creates the target PDF in a folder whose name
 * contains a space. Tests install a fake xdg-open on PATH.
 */
#include "cmd/opencomplete.h"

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
    env_.set("HOME", tmp_.str("home"));
    env_.set("ProgramData", tmp_.str("pd"));
    env_.set("QUIRA_OPEN_ON_COMPLETE", std::nullopt);
    // Putting the temp bin folder first makes the fake xdg-open shadow any real one.
    env_.set("PATH", tmp_.str("bin") + ":/usr/bin:/bin");
    fs::create_directories(tmp_.path() / "bin");
    logPath_ = vlog::Init("opentest", false);
    target_ = tmp_.str("out dir/Report-quira-timestamp-x.pdf");
    fs::create_directories(tmp_.path() / "out dir");
    std::ofstream(target_) << "%PDF-";
  }
  // A fake opener that records its arguments and exits with `code`.
  void fakeOpener(int code) {
    const fs::path p = tmp_.path() / "bin" / "xdg-open";
    // The script appends each argument on its own line to the "opened" file and exits with the
    // given code, so tests see both what was opened and how a failure is logged.
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << tmp_.str("opened") << "\"\nexit " << code << "\n";
    // Without execute permission the opener could not be run at all.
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
    // Polls until the record ends with a newline, meaning the opener has finished writing its
    // line.
    EXPECT_TRUE(testsupport::waitUntil([&] { return (text = read(path)).ends_with('\n'); })) << path;
    return text;
  }
  TempDir tmp_;
  ScopedEnv env_;
  std::string logPath_, target_;
  vlog::JobLog job_{"J-open"};
};

// With mode none the log names where the mode came from, and no opener runs, so the "opened" file
// is never created.
TEST_F(OpenOnComplete, NoneLogsItsSourceAndOpensNothing) {
  fakeOpener(0);
  env_.set("QUIRA_OPEN_ON_COMPLETE", "none");
  cmd::openOnComplete(job_, target_);
  EXPECT_NE(read(logPath_).find("job=J-open open-on-complete: mode=none (from env QUIRA_OPEN_ON_COMPLETE) \u2014 not opening"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_.str("opened")));
}

// The target is checked before opening; a missing one is logged at ERROR level with the stat
// failure text, and no opener runs.
TEST_F(OpenOnComplete, MissingTargetIsLoggedAsAnError) {
  fakeOpener(0);
  fs::remove(target_);
  cmd::openOnComplete(job_, target_);
  EXPECT_NE(read(logPath_).find("ERROR opentest pid="), std::string::npos);
  EXPECT_NE(read(logPath_).find("open-on-complete: mode=folder target missing \"" + target_ + "\": stat " + target_ +
                                ": no such file or directory"),
            std::string::npos)
      << read(logPath_);
  EXPECT_FALSE(fs::exists(tmp_.str("opened")));
}

// In pdf mode the opener is awaited, so its record is readable as soon as the call returns and its
// exit code 3 appears in the log.
TEST_F(OpenOnComplete, PdfModeWaitsForTheOpenerAndLogsItsFailure) {
  fakeOpener(3);
  env_.set("QUIRA_OPEN_ON_COMPLETE", "pdf");
  cmd::openOnComplete(job_, target_);
  EXPECT_EQ(read(tmp_.str("opened")), target_ + "\n");
  EXPECT_NE(read(logPath_).find("open-on-complete: mode=pdf (from env QUIRA_OPEN_ON_COMPLETE) target=\"" + target_ +
                                "\" FAILED: open returned 3"),
            std::string::npos)
      << read(logPath_);
}

// The default folder mode passes the containing folder as one argument despite the space, and does
// not wait for the opener, hence waitForLine.
TEST_F(OpenOnComplete, FolderModeRevealsTheFolderInOnePiece) {
  fakeOpener(0);
  cmd::openOnComplete(job_, target_);
  EXPECT_NE(read(logPath_).find("open-on-complete: mode=folder (from default) target=\"" + target_ + "\" OK"),
            std::string::npos);
  EXPECT_EQ(waitForLine(tmp_.str("opened")), tmp_.str("out dir") + "\n");
}

}  // namespace
