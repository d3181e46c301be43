#include "vlog/vlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "folders/folders.h"
#include "support/scoped_env.h"
#include "support/slurp.h"

namespace {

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
                        "job=- multi\nline\n" + ts + " INFO unit" + pid + "job=J\\d{8}-\\d{6}-ipptest-\\d+ with job\n" +
                        (vlog::debugEnabled() ? ".*" : "") + "$");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
}

TEST(VlogInit, FallsBackToTheTemporaryFolderThenToStandardError) {
  TempDir tmp;
  ScopedEnv env;
  std::ofstream(tmp.str("not-a-folder")) << "x";
  env.set("ProgramData", tmp.str("not-a-folder"));
  env.set("TMPDIR", tmp.str("t"));
  EXPECT_EQ(vlog::init("unit", false), tmp.str("t/Quira/logs/unit-" + vlog::userTag() + ".log"));
  env.set("TMPDIR", tmp.str("not-a-folder"));
  EXPECT_EQ(vlog::init("unit", false), "");
  testing::internal::CaptureStderr();
  vlog::info("to stderr");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" INFO unit pid="), std::string::npos);
  EXPECT_NE(err.find("job=- to stderr\n"), std::string::npos);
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
