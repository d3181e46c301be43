#include "vlog/vlog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "folders/folders.h"
#include "support/scoped_env.h"
#include "support/slurp.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

using testsupport::slurp;

TEST(VlogTag, AccountNamesBecomeSafeFileNameTags) {
  EXPECT_EQ(vlog::tagFromAccount("operator"), "operator");
  EXPECT_EQ(vlog::tagFromAccount("CORP\\Jane Doe"), "JaneDoe");
  EXPECT_EQ(vlog::tagFromAccount("a/b\\c.d_e-f"), "c.d_e-f");
  EXPECT_EQ(vlog::tagFromAccount("\u00c9lodie\u65e5"), "lodie");
  EXPECT_EQ(vlog::tagFromAccount("\u65e5\u672c"), "x");
  EXPECT_EQ(vlog::sanitize(""), "x");
}

TEST(VlogDir, ProgramDataOrThePlatformDefault) {
  ScopedEnv env;
  env.set("ProgramData", "/srv/pd");
  EXPECT_EQ(folders::logDir(), "/srv/pd/Quira/logs");
  env.set("ProgramData", "");
  EXPECT_EQ(folders::logDir(), "/var/lib/Quira/logs");
}

TEST(VlogInit, WritesLinesInTheDocumentedFormat) {
  TempDir tmp;
  ScopedEnv env;
  env.set("ProgramData", tmp.str("pd"));
  env.set("TZ", "Europe/Paris");
  const std::string path = vlog::init("unit", false);
  ASSERT_EQ(path, tmp.str("pd/Quira/logs/unit-" + vlog::userTag() + ".log"));
  vlog::info("hello {}\n\n", 42);
  vlog::JobLog("").error("multi\nline");
  vlog::JobLog job = vlog::newJobId("ipp test");
  job.info("with job");
  vlog::JobLog("J-custom").debug("invisible unless debug");
  const std::string text = slurp(path);
  const std::string ts = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})";
  const std::string pid = R"( pid=\d+ )";
  const std::regex want("^" + ts + " INFO unit" + pid + "job=- hello 42\n" + ts + " ERROR unit" + pid +
                        "job=- multi\\\\nline\n" + ts + " INFO unit" + pid +
                        "job=J\\d{8}-\\d{6}-ipptest-\\d+ with job\n" + (vlog::debugEnabled() ? ".*" : "") + "$");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
}

TEST(VlogInit, FallsBackToTheTemporaryFolderThenTheUsersOwnThenToStandardError) {
  TempDir tmp;
  ScopedEnv env;
  std::ofstream(tmp.str("not-a-folder")) << "x";
  env.set("ProgramData", tmp.str("not-a-folder"));
  env.set("TMPDIR", tmp.str("t"));
  env.set("XDG_CACHE_HOME", tmp.str("cache"));
  EXPECT_EQ(vlog::init("unit", false), tmp.str("t/Quira/logs/unit-" + vlog::userTag() + ".log"));
  env.set("TMPDIR", tmp.str("not-a-folder"));
  EXPECT_EQ(vlog::init("unit", false), tmp.str("cache/Quira/DodurOdodu/logs/unit-" + vlog::userTag() + ".log"));
  EXPECT_EQ(fs::status(tmp.str("cache/Quira/DodurOdodu/logs")).permissions() & fs::perms::all, fs::perms::owner_all);
  env.set("XDG_CACHE_HOME", tmp.str("not-a-folder"));
  env.set("HOME", tmp.str("not-a-folder"));
  EXPECT_EQ(vlog::init("unit", false), "");
  testing::internal::CaptureStderr();
  vlog::info("to stderr");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" INFO unit pid="), std::string::npos);
  EXPECT_NE(err.find("job=- to stderr\n"), std::string::npos);
}

// Another user may have prepared the shared log folder: a link, a pipe or a second name
// of some file planted as the log file, or the folder itself, is never written through;
// the line goes to the user's own folder, which says why the shared one was passed over.
TEST(VlogInit, NeverWritesThroughWhatAnotherUserPlantedInTheSharedFolder) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const fs::path& logs, const fs::path& file, const fs::path& victim)> plant;
    bool needsRoot;
  };
  const std::vector<Case> cases = {
      {"link as the log file", [](auto&, auto& file, auto& victim) { fs::create_symlink(victim, file); }, false},
      {"hard link as the log file", [](auto&, auto& file, auto& victim) { fs::create_hard_link(victim, file); }, false},
      {"pipe as the log file", [](auto&, auto& file, auto&) { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); }, false},
      {"folder that is a link",
       [](auto& logs, auto&, auto& victim) {
         fs::remove(logs);
         fs::create_directory_symlink(victim.parent_path(), logs);
       },
       false},
      {"folder anyone may write to", [](auto& logs, auto&, auto&) { fs::permissions(logs, fs::perms::all); }, false},
      {"folder of another user", [](auto& logs, auto&, auto&) { ASSERT_EQ(::chown(logs.c_str(), 65534, 65534), 0); },
       true},
      {"log file of another user",
       [](auto&, auto& file, auto&) {
         std::ofstream(file) << "";
         ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    TempDir tmp;
    ScopedEnv env;
    env.set("ProgramData", tmp.str("pd"));
    env.set("XDG_CACHE_HOME", tmp.str("cache"));
    env.set("TMPDIR", tmp.str("pd"));  // the same shared folder twice
    const fs::path logs = tmp.path() / "pd" / "Quira" / "logs";
    fs::create_directories(logs);
    fs::create_directories(tmp.path() / "home");
    const fs::path victim = tmp.path() / "home" / ".bashrc";
    std::ofstream(victim) << "# the user's own\n";
    const fs::path file = logs / ("unit-" + vlog::userTag() + ".log");
    c.plant(logs, file, victim);
    const std::string opened = vlog::init("unit", false);
    vlog::info("stamp: {}", "$(touch pwned)report.pdf");
    vlog::init("quira", false);
    EXPECT_EQ(opened, tmp.str("cache/Quira/DodurOdodu/logs/unit-" + vlog::userTag() + ".log"));
    EXPECT_EQ(slurp(victim.string()), "# the user's own\n");
    const std::string own = slurp(opened);
    EXPECT_NE(own.find("log: passed over: "), std::string::npos) << own;
    EXPECT_NE(own.find("stamp: $(touch pwned)report.pdf\n"), std::string::npos) << own;
    fs::permissions(logs, fs::perms::owner_all, fs::perm_options::replace);
  }
}

// A log file is the user's alone, even where it already existed readable to others.
TEST(VlogInit, TheLogFileIsOwnerOnly) {
  TempDir tmp;
  ScopedEnv env;
  env.set("ProgramData", tmp.str());
  fs::create_directories(tmp.path() / "Quira" / "logs");
  const std::string earlier = tmp.str("Quira/logs/old-" + vlog::userTag() + ".log");
  std::ofstream(earlier) << "earlier line\n";
  fs::permissions(earlier,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  for (const char* component : {"new", "old"}) {
    const std::string path = vlog::init(component, false);
    vlog::info("x");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << component;
  }
  vlog::init("quira", false);
  EXPECT_EQ(slurp(earlier).rfind("earlier line\n", 0), 0u);
}

// No caller can start a line: a file name or title that holds line breaks stays on the
// line of its message, so no forged line with a date can be written through it.
TEST(VlogWrite, TextWithLineBreaksCannotStartALine) {
  TempDir tmp;
  ScopedEnv env;
  env.set("ProgramData", tmp.str());
  const std::string path = vlog::init("unit", false);
  vlog::info("title={}", "a\n2026-01-01T00:00:00.000+00:00 ERROR cli pid=1 job=- forged\r\x1b[2Jb\tc");
  vlog::JobLog("J\nx").info("job id");
  vlog::init("quira", false);
  const std::string text = slurp(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("title=a\\n2026-01-01T00:00:00.000+00:00 ERROR cli pid=1 job=- forged\\r\\x1b[2Jb\tc\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("job=J\\nx job id\n"), std::string::npos) << text;
}

TEST(VlogInit, ZeroOffsetPrintsPlusZeroZero) {
  TempDir tmp;
  ScopedEnv env;
  env.set("ProgramData", tmp.str());
  env.set("TZ", "UTC");
  const std::string path = vlog::init("utc", false);
  vlog::info("x");
  EXPECT_NE(slurp(path).find("+00:00 INFO utc"), std::string::npos);
}

TEST(VlogJob, IdsCountUpAcrossLabels) {
  const std::string a = vlog::newJobId("cli").id();
  const std::string b = vlog::newJobId("watch").id();
  const auto counter = [](const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1)); };
  EXPECT_EQ(counter(b), counter(a) + 1);
  EXPECT_TRUE(std::regex_match(a, std::regex(R"(J\d{8}-\d{6}-cli-\d+)"))) << a;
  EXPECT_NE(vlog::newJobId("\u00e9\u00e9").id().find("-x-"), std::string::npos);
}

}  // namespace
