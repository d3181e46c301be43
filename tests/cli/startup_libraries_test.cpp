// Which of the heavy libraries each command loads, as the system's loader reports it
// (LD_DEBUG): the commands a tray or a script runs again and again load none of them, and
// the ones that stamp or verify load what they use, and only that.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "platform/library_files.h"
#include "unit/support/slurp.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;
using testsupport::slurp;

const std::vector<std::string> kOnDemand = {DZ_LIBRARY_CURL, DZ_LIBRARY_CRYPTO,   DZ_LIBRARY_QPDF, DZ_LIBRARY_HPDF,
                                            DZ_LIBRARY_PNG,  DZ_LIBRARY_QRENCODE, DZ_LIBRARY_ZLIB};

class StartupLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service.url().empty());
    sb.useService(service.url());
    sb.write("home/.quira/rarezu-token", "rArezu-good-000000000\n");
    sb.write("report.pdf", slurp(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf"));
  }

  // The on-demand libraries one run of the program loaded.
  std::set<std::string> loadedBy(const std::vector<std::string>& args, int wantExit = 0) {
    const fs::path trace = sb.root() / ("loader-" + std::to_string(++runs));
    sb.setEnv("LD_DEBUG", "files");
    sb.setEnv("LD_DEBUG_OUTPUT", trace.string());
    auto r = sb.run(args);
    sb.unsetEnv("LD_DEBUG");
    sb.unsetEnv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(r.exitCode, wantExit) << args[0] << ": " << r.err;
    std::string log;
    for (const auto& e : fs::directory_iterator(sb.root())) {
      if (e.path().filename().string().rfind(trace.filename().string() + ".", 0) == 0) log += slurp(e.path());
    }
    EXPECT_FALSE(log.empty()) << "the loader wrote no trace";
    std::set<std::string> loaded;
    for (const std::string& lib : kOnDemand) {
      if (log.find("file=" + lib + " ") != std::string::npos) loaded.insert(lib);
    }
    return loaded;
  }

  SandboxServer service;
  Sandbox sb;
  int runs = 0;
};

TEST_F(StartupLibraries, EachCommandLoadsOnlyWhatItUses) {
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> loads;
  };
  const std::vector<Case> cases = {
      {{"version"}, {}},
      {{"tray-status", "--json"}, {}},
      {{"pending", "--json"}, {}},
      {{"config"}, {}},
      {{"stamp", "--out-dir", "out", "report.pdf"},
       {DZ_LIBRARY_CURL, DZ_LIBRARY_CRYPTO, DZ_LIBRARY_HPDF, DZ_LIBRARY_PNG, DZ_LIBRARY_QRENCODE, DZ_LIBRARY_ZLIB}},
      {{"verify", "out/report.pdf"}, {DZ_LIBRARY_CRYPTO, DZ_LIBRARY_QPDF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto loaded = loadedBy(c.args);
    // curl and qpdf bring others along (their own libcrypto, zlib): only what the program
    // itself must load counts, and nothing beyond what the command needs.
    for (const std::string& lib : c.loads) EXPECT_EQ(loaded.count(lib), 1u) << lib << " not loaded";
    if (c.loads.empty()) EXPECT_TRUE(loaded.empty()) << *loaded.begin() << " loaded";
    if (!c.loads.count(DZ_LIBRARY_CURL)) EXPECT_EQ(loaded.count(DZ_LIBRARY_CURL), 0u) << "curl loaded";
    if (!c.loads.count(DZ_LIBRARY_QPDF)) EXPECT_EQ(loaded.count(DZ_LIBRARY_QPDF), 0u) << "qpdf loaded";
  }
}

}  // namespace
