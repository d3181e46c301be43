// Writers of the drop folder that take their time, against the real helper and the sandbox
// service: whatever they write, the receipt covers the whole document, it is stamped once,
// and no byte of it is deleted unless a receipt covers it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "hash/hash.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

TEST(DropFolderWriters, AWriterThatPausesOrWritesSlowlyGetsOneStampOfTheWholeDocument) {
  struct Case {
    const char* name;
    int chunks;
    std::chrono::milliseconds pause;  // longer than the helper's 2-second settle window
  };
  for (const Case& c : {Case{"pauses mid-file", 2, std::chrono::milliseconds(3500)},
                        Case{"writes slowly", 3, std::chrono::milliseconds(2500)}}) {
    SCOPED_TRACE(c.name);
    testing_cli::SandboxServer service;
    testing_cli::Sandbox sb;
    sb.useService(service.url());
    const fs::path drop = sb.root() / "drop", out = sb.root() / "out";
    sb.setEnv("QUIRA_FALLBACK_DIR", drop.string());
    fs::create_directories(drop);
    sb.write("home/.quira/rarezu-token", "rArezu-good-000000000\n");
    testing_cli::Background helper(sb, {"serve", "-no-ipp", "-out-dir", out.string()}, "serve");
    const auto log = [&] { return testing_cli::helperLogs(sb); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return log().find("watch: polling") != std::string::npos; }))
        << helper.err();

    const std::string whole = slurp(std::string(DEZOZ_SOURCE_DIR) + "/tests/peer/data/one-page.pdf") +
                              std::string(600 * 1024, '\n');  // trailing white space keeps it a PDF
    {
      std::ofstream writer(drop / "report.pdf", std::ios::binary);
      const size_t step = whole.size() / c.chunks + 1;
      for (size_t at = 0; at < whole.size(); at += step) {
        writer << whole.substr(at, step) << std::flush;
        if (at + step < whole.size()) std::this_thread::sleep_for(c.pause);  // the writer's pace: the fault
      }
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !testing_cli::filesContaining(out, ".quira.json").empty(); }))
        << log();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fs::exists(drop / "report.pdf"); })) << log();
    const auto receipts = testing_cli::filesContaining(out, ".quira.json");
    ASSERT_EQ(receipts.size(), 1u) << log();
    EXPECT_NE(slurp(receipts[0]).find(hash::textSha256(whole)), std::string::npos) << slurp(receipts[0]);
    EXPECT_EQ(log().find("changed"), std::string::npos) << log();
  }
}

}  // namespace
