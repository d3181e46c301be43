// The Windows build under wine: its console commands, exit codes, and the files it reads
// and writes in a profile whose folder name is not plain ASCII.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "base/version.h"
#include "wine/wine_runner.h"

namespace {

namespace fs = std::filesystem;

const wine::Runner& runner() {
  static const wine::Runner r(WINE_PREFIX, WINDOWS_EXE);
  return r;
}

// A fresh folder beside the prefix whose name holds the same awkward characters as the
// profile, removed again at the end of the test.
class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    path_ = fs::path(WINE_PREFIX).parent_path() / ("smoke " + std::to_string(rd()) + " & Caf\u00e9's");
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }

 private:
  fs::path path_;
};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowsBuild, UsageAndExitCodes) {
  const auto help = runner().run({"help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE((help.out + help.err).find("stamp"), std::string::npos) << help.out << help.err;

  const auto unknown = runner().run({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command \"frobnicate\""), std::string::npos) << unknown.err;

  const auto badFlag = runner().run({"pending", "-nope"});
  EXPECT_EQ(badFlag.exitCode, 2);
  EXPECT_NE(badFlag.err.find("flag provided but not defined: -nope"), std::string::npos) << badFlag.err;
}

TEST(WindowsBuild, VersionNamesTheLogFolder) {
  const auto r = runner().run({"version", "-v"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(base::kVersion) + "\nlogs: C:\\ProgramData\\Quira\\logs\n");
}

TEST(WindowsBuild, ConfigWritesAndReadsTheUserFileInTheProfile) {
  const fs::path userFile = runner().appData() / "Quira" / "DodurOdodu" / "settings.json";
  std::error_code ec;
  fs::remove(userFile, ec);
  const auto set = runner().run({"config", "--open-on-complete", "pdf"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const auto show = runner().run({"config"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  EXPECT_NE(show.out.find("openOnComplete=pdf"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("C:\\users\\" + wine::kUser + "\\AppData\\Roaming"), std::string::npos) << show.out;
  fs::remove(userFile, ec);
}

TEST(WindowsBuild, HeldJobsInTheProfileAreListed) {
  const fs::path dir = runner().appData() / "Quira" / "DodurOdodu" / "pending";
  fs::create_directories(dir);
  const std::string id = "20260102-030405-a1b2c3";
  std::ofstream(dir / (id + ".pdf"), std::ios::binary) << "%PDF-1.4\n%%EOF\n";
  std::ofstream(dir / (id + ".json"), std::ios::binary)
      << R"({"id":")" << id << R"(","title":"Caf\u00e9 & Co's plan","source":"ipp","reason":"no key","created":"2026-01-02T03:04:05Z"})";
  const auto r = runner().run({"pending", "--json"});
  std::error_code ec;
  fs::remove_all(dir, ec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(id), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Caf\u00e9 \\u0026 Co's plan"), std::string::npos) << r.out;
}

TEST(WindowsBuild, AFileAsTheFirstWordIsStamped) {
  const Scratch scratch;
  const fs::path pdf = scratch.write("Q3 R\u00e9sum\u00e9 (final).pdf", "%PDF-1.4\n%%EOF\n");
  const auto r = runner().run({wine::windowsPath(pdf)}, {{"QUIRA_PENDING_DIR", wine::windowsPath(scratch.path())}});
  EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
  EXPECT_NE(r.exitCode, 2) << r.err;
}

TEST(WindowsBuild, ImplementationTestsPass) {
  const auto r = runner().run({}, {}, "", WINDOWS_UNIT_TESTS);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const std::string err = runner().ensurePrefix(); !err.empty()) {
    std::fprintf(stderr, "cannot make the wine prefix: %s\n", err.c_str());
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  runner().shutDown();  // no wineserver outlives the tests
  return rc;
}
