// The stamp command and the print helper under faults: killed at each step of a job, a full
// output disk at each write, and several processes retrying the same held jobs. Whatever happens, the user's
// document keeps its bytes, every receipt the service issued ends up on disk, and once the
// next run (or `pending --retry`) is through, every copy in the output folder has its
// receipt and certificate beside it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_ledger.h"
#include "cli/sandbox_server.h"
#include "fault/fault_support.h"
#include "unit/support/held_job.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;
using testsupport::slurp;

constexpr const char* kGood = "rArezu-good-000000000";
constexpr const char* kSlow = "rArezu-slow-000000000";
constexpr const char* kRevoked = "rArezu-revoked-000000";

class StampFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service.url().empty());
    sb.useService(service.url());
    sb.setEnv("QUIRA_PROMPT_FOR_FILENAME", "0");
    fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", sb.root() / "report.pdf");
    original = slurp(sb.root() / "report.pdf");
    sb.write("home/.quira/rarezu-token", std::string(kGood) + "\n");
  }
  fs::path out() const { return sb.root() / "out"; }
  fs::path pending() const { return sb.root() / "pending"; }
  platform::ProcessResult stamp() { return sb.run({"stamp", "-out-dir", out().string(), "report.pdf"}); }

  // The promise after recovery: nothing of the user's changed, every issued receipt is on
  // disk, and the output folder holds only whole results.
  void saveKey(const std::string& key) { sb.write("home/.quira/rarezu-token", key + "\n"); }
  std::vector<std::string> everything() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(out(), ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    return names;
  }
  void expectWhole(const std::string& context) {
    EXPECT_EQ(slurp(sb.root() / "report.pdf"), original) << context;
    const auto onDisk = faults::receiptsOnDisk({out(), pending()});
    for (const auto& issued : testing_cli::issuedReceipts(service.url())) {
      EXPECT_TRUE(onDisk.count(issued.receiptId)) << context << ": receipt " << issued.receiptId << " is lost";
    }
    for (const auto& f : faults::leftovers(out())) ADD_FAILURE() << context << ": left over " << f;
  }
  size_t certificates() const { return testing_cli::filesContaining(out(), "-quira-timestamp-").size(); }

  Sandbox sb;
  SandboxServer service{{std::string(kSlow) + "=delay=5s", std::string(kRevoked) + "=401"}};
  std::string original;
};

TEST_F(StampFaults, KilledAtEachStepTheNextRunLeavesOnlyWholeResults) {
  // The steps after the service answered (the receipt is on disk from the first of them),
  // and the ones before it (nothing was paid).
  const char* steps[] = {"stamp-copied", "stamp-hashing", "stamp-asking", "stamp-record-written",
                         "stamp-certificate-written"};
  for (const char* step : steps) {
    faults::killAt(sb, step);
    auto killed = stamp();
    EXPECT_TRUE(faults::killed(killed)) << step << ": exit " << killed.exitCode << " " << killed.err;
    faults::killAt(sb, "");
    auto next = stamp();
    ASSERT_EQ(next.exitCode, 0) << step << ": " << next.err;
    expectWhole(std::string("killed at ") + step);
  }
  // One certificate per receipt the service issued: none written twice, none missing.
  EXPECT_EQ(certificates(), testing_cli::issuedReceipts(service.url()).size());
}

TEST_F(StampFaults, AFullDiskAtEachWriteKeepsTheReceiptAndALaterRunWritesTheResults) {
  faults::SmallDisk disk(out(), 4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  const std::uintmax_t page = 4096;
  const std::uintmax_t copyPages = (original.size() + page - 1) / page;
  struct Case {
    const char* name;
    std::uintmax_t free;
    bool paid;  // the service was asked
  };
  const Case cases[] = {
      {"no room for the copy", 0, false},
      {"no room for the receipt record", copyPages * page, true},
      {"no room for the certificate", (copyPages + 1) * page, true},
  };
  for (const Case& c : cases) {
    const size_t issuedBefore = testing_cli::issuedReceipts(service.url()).size();
    disk.leaveFree(c.free);
    auto r = stamp();
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.out << r.err;
    EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), issuedBefore + (c.paid ? 1 : 0)) << c.name;
    if (c.paid) {
      EXPECT_NE(r.err.find("The receipt is safe"), std::string::npos) << c.name << ": " << r.err;
    } else {
      EXPECT_NE(r.err.find("Nothing was written"), std::string::npos) << c.name << ": " << r.err;
    }
    disk.makeRoom();
    auto retry = sb.run({"pending", "--retry"});
    EXPECT_EQ(retry.exitCode, 0) << c.name << ": " << retry.out << retry.err;
    expectWhole(c.name);
  }
  EXPECT_EQ(certificates(), testing_cli::issuedReceipts(service.url()).size());
}

// Four processes at once retry the same twenty held jobs: each is stamped once.
TEST_F(StampFaults, FourProcessesRetryingTwentyHeldJobsStampEachOnce) {
  constexpr int kJobs = 20;
  for (int i = 0; i < kJobs; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "20260101-000000-%06x", i);
    held::HeldJob m{.id = id, .title = "job " + std::to_string(i) + ".pdf", .source = "cli", .outDir = out().string()};
    testsupport::writeHeldJob(pending(), m, original + "% job " + std::to_string(i) + "\n");
  }
  std::vector<platform::ProcessResult> results(4);
  std::vector<std::thread> runs;
  for (auto& r : results) runs.emplace_back([&] { r = sb.run({"pending", "--retry"}); });
  for (auto& t : runs) t.join();
  for (const auto& r : results) EXPECT_NE(r.exitCode, -1) << r.err;
  EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(certificates(), static_cast<size_t>(kJobs));
  EXPECT_TRUE(testing_cli::filesContaining(pending(), ".json").empty());
  expectWhole("four processes");
}

// Ctrl-C while the service is asked: the copy goes again, one line says so, exit 130.
TEST_F(StampFaults, CtrlCBeforeTheReceiptRemovesWhatTheRunMadeAndSaysSo) {
  saveKey(kSlow);
  testing_cli::Background run(sb, {"stamp", "-out-dir", out().string(), "report.pdf"}, "interrupted");
  ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(out() / "report.pdf"); })) << run.err();
  ::kill(static_cast<pid_t>(run.pid()), SIGINT);
  EXPECT_EQ(run.waitExit(std::chrono::seconds(60)), 130);
  EXPECT_EQ(run.err(), "stopped; nothing was written\n");
  EXPECT_EQ(everything(), std::vector<std::string>{});
  EXPECT_EQ(slurp(sb.root() / "report.pdf"), original);

  // And at the moment the copy has its name but is not yet registered with its marker.
  sb.setEnv("DEZOZ_TEST_INTERRUPT_AT", "stamp-placed");
  const auto r = sb.run({"stamp", "-out-dir", out().string(), "report.pdf"});
  EXPECT_EQ(r.exitCode, 130);
  EXPECT_EQ(r.err, "stopped; nothing was written\n");
  EXPECT_EQ(everything(), std::vector<std::string>{});
  EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), 0u);
}

// A refused key holds the job and leaves no copy behind; released later, the job takes the
// name its first attempt had, not a numbered one beside an orphan.
TEST_F(StampFaults, AReleasedHeldJobTakesTheNameItsFirstAttemptHad) {
  saveKey(kRevoked);
  auto held = stamp();
  EXPECT_EQ(held.exitCode, 0) << held.err;
  EXPECT_EQ(everything(), std::vector<std::string>{});
  saveKey(kGood);
  auto r = sb.run({"pending", "--retry"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(slurp(out() / "report.pdf"), original);
  EXPECT_FALSE(fs::exists(out() / "report-2.pdf"));
  expectWhole("released");
}

// A held job's retry killed once the service answered: the next retry writes the results
// from the receipt the job kept, and the service is not asked again.
TEST_F(StampFaults, AHeldJobRetryKilledAfterItsReceiptIsFinishedFromIt) {
  for (const char* step : {"stamp-record-written", "stamp-certificate-written"}) {
    saveKey(kRevoked);
    ASSERT_EQ(stamp().exitCode, 0);  // held
    saveKey(kGood);
    const size_t issuedBefore = testing_cli::issuedReceipts(service.url()).size();
    const size_t certificatesBefore = certificates();
    faults::killAt(sb, step);
    auto killed = sb.run({"pending", "--retry"});
    EXPECT_TRUE(faults::killed(killed)) << step << ": exit " << killed.exitCode << " " << killed.err;
    faults::killAt(sb, "");
    auto r = sb.run({"pending", "--retry"});
    EXPECT_EQ(r.exitCode, 0) << step << ": " << r.out << r.err;
    EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), issuedBefore + 1) << step;
    EXPECT_EQ(certificates(), certificatesBefore + 1) << step;
    EXPECT_TRUE(testing_cli::filesContaining(pending(), ".json").empty()) << step;
    expectWhole(std::string("retry killed at ") + step);
  }
}

// The print helper killed at each step of a printed job: the next helper finishes it, and
// asks the service for it once in all.
TEST_F(StampFaults, AHelperKilledAtEachStepOfAPrintedJobStampsItOnce) {
  const std::string addr = "127.0.0.1:" + std::to_string(testing_cli::freePort());
  const fs::path spool = sb.root() / "xdg-cache/Quira/DodurOdodu/spool/ipp";
  const std::vector<std::string> serve = {"serve", "-no-watch", "-addr", addr, "-out-dir", out().string()};
  for (const char* step : {"stamp-copied", "stamp-hashing", "stamp-asking", "stamp-record-written",
                           "stamp-certificate-written", "ipp-job-done"}) {
    const size_t issuedBefore = testing_cli::issuedReceipts(service.url()).size();
    const size_t certificatesBefore = certificates();
    faults::killAt(sb, step);
    {
      testing_cli::Background helper(sb, serve, std::string("killed-at-") + step);
      ASSERT_TRUE(testsupport::waitUntil([&] { return testing_cli::helperAnswers(addr); })) << helper.err();
      testing_cli::Background print(sb,
                                    {"-t", "-d", "filename=" + (sb.root() / "report.pdf").string(), "-d",
                                     "format=application/pdf", "-d", "jobname=report", "ipp://" + addr + "/ipp/print",
                                     std::string(DEZOZ_SOURCE_DIR) + "/tests/cli/data/print-and-wait.test"},
                                    std::string("print-") + step, "/usr/bin/ipptool");
      ASSERT_TRUE(testsupport::waitUntil([&] { return !helper.running(); })) << step << ": the helper lives on";
    }
    faults::killAt(sb, "");
    testing_cli::Background next(sb, serve, std::string("after-") + step);
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return testing_cli::filesContaining(spool, ".job.json").empty() && certificates() > certificatesBefore;
    })) << step
        << ": " << next.err();
    EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), issuedBefore + 1) << step;
    EXPECT_EQ(certificates(), certificatesBefore + 1) << step;
    expectWhole(std::string("helper killed at ") + step);
  }
}

// The helper killed at each step of a dropped document: the next helper hands its work
// file on again, and asks the service for it once in all.
TEST_F(StampFaults, AHelperKilledAtEachStepOfADroppedDocumentStampsItOnce) {
  const fs::path drop = sb.root() / "drop";
  const fs::path work = sb.root() / "xdg-cache/Quira/DodurOdodu/spool/fallback";
  fs::create_directories(drop);
  sb.setEnv("QUIRA_FALLBACK_DIR", drop.string());
  const std::vector<std::string> serve = {"serve", "-no-ipp", "-out-dir", out().string()};
  int dropped = 0;
  for (const char* step : {"watch-recorded", "watch-claimed", "stamp-copied", "stamp-hashing", "stamp-asking",
                           "stamp-record-written", "stamp-certificate-written"}) {
    const size_t issuedBefore = testing_cli::issuedReceipts(service.url()).size();
    const size_t certificatesBefore = certificates();
    faults::killAt(sb, step);
    {
      testing_cli::Background helper(sb, serve, std::string("killed-at-") + step);
      // Placed whole under a name the watcher passes by, then renamed into view.
      const fs::path hidden = drop / ".incoming";
      fs::copy_file(sb.root() / "report.pdf", hidden);
      fs::rename(hidden, drop / ("report-" + std::to_string(++dropped) + ".pdf"));
      ASSERT_TRUE(testsupport::waitUntil([&] { return !helper.running(); })) << step << ": the helper lives on";
    }
    faults::killAt(sb, "");
    testing_cli::Background next(sb, serve, std::string("after-") + step);
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return testing_cli::filesContaining(work, "").empty() && certificates() > certificatesBefore;
    })) << step
        << ": " << next.err();
    EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), issuedBefore + 1) << step;
    EXPECT_EQ(certificates(), certificatesBefore + 1) << step;
    expectWhole(std::string("helper killed at ") + step);
  }
}

// The drop folder's work folder is full: a dropped document whose record cannot be written
// stays where it was dropped, nothing is asked of the service, and once there is room it
// is stamped once.
TEST_F(StampFaults, ADroppedDocumentWithoutRoomForItsRecordStaysInTheDropFolder) {
  const fs::path drop = sb.root() / "drop";
  const fs::path work = sb.root() / "xdg-cache/Quira/DodurOdodu/spool/fallback";
  faults::SmallDisk disk(work, 1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  disk.leaveFree(0);
  fs::create_directories(drop);
  sb.setEnv("QUIRA_FALLBACK_DIR", drop.string());
  testing_cli::Background helper(sb, {"serve", "-no-ipp", "-out-dir", out().string()}, "full-work-folder");
  const fs::path hidden = drop / ".incoming";
  fs::copy_file(sb.root() / "report.pdf", hidden);
  fs::rename(hidden, drop / "report.pdf");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return testing_cli::helperLogs(sb).find("; left in the drop folder") != std::string::npos;
  })) << helper.err();
  EXPECT_EQ(slurp(drop / "report.pdf"), original);
  EXPECT_TRUE(testing_cli::filesContaining(work, "").empty());
  EXPECT_TRUE(testing_cli::issuedReceipts(service.url()).empty());

  disk.makeRoom();
  EXPECT_TRUE(testsupport::waitUntil([&] { return certificates() == 1 && fs::is_empty(drop); })) << helper.err();
  EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), 1u);
  expectWhole("a full work folder");
}

// Three documents stamped at once, each with its own bytes.
class BatchFaults : public StampFaults {
 protected:
  void SetUp() override {
    StampFaults::SetUp();
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) sb.write(name, original + "% " + name + "\n");
  }
  platform::ProcessResult batch() { return sb.run({"stamp", "--out-dir", out().string(), "a.pdf", "b.pdf", "c.pdf"}); }
  void expectDocumentsUnchanged() {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
      EXPECT_EQ(slurp(sb.root() / name), original + "% " + name + "\n") << name;
    }
  }
};

// Ctrl-C while the service is asked for every document: the batch stops with one line and
// exit 130, and the copies it made go with it.
TEST_F(BatchFaults, CtrlCBeforeTheReceiptsStopsTheBatchAndLeavesNothing) {
  saveKey(kSlow);
  testing_cli::Background run(sb, {"stamp", "--out-dir", out().string(), "a.pdf", "b.pdf", "c.pdf"}, "interrupted");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return fs::exists(out() / "a.pdf") && fs::exists(out() / "b.pdf") && fs::exists(out() / "c.pdf");
  })) << run.err();
  ::kill(static_cast<pid_t>(run.pid()), SIGINT);
  EXPECT_EQ(run.waitExit(std::chrono::seconds(60)), 130);
  EXPECT_EQ(run.err(), "stopped; the documents reported above were kept, nothing else was written\n");
  EXPECT_EQ(run.out(), "");
  EXPECT_EQ(everything(), std::vector<std::string>{});
  expectDocumentsUnchanged();
}

// The disk fills after the service answered every document: each receipt is kept, each
// document counts as failed, and `pending --retry` writes the results without paying again.
TEST_F(BatchFaults, AFullDiskAfterTheAnswersKeepsEveryReceipt) {
  faults::SmallDisk disk(out(), 4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  saveKey(kSlow);  // every copy is placed before the first answer comes
  const std::uintmax_t page = 4096;
  const std::uintmax_t copyPages = (original.size() + 8 + page - 1) / page;
  disk.leaveFree(3 * (copyPages + 1) * page);  // the copies and the records, no certificate
  auto r = batch();
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("3 documents: 0 stamped, 0 held, 3 failed, 0 skipped\n"), std::string::npos) << r.out;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    EXPECT_NE(r.err.find(std::string(name) + ": failed after the service issued receipt "), std::string::npos)
        << name << ": " << r.err;
  }
  EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), 3u);
  disk.makeRoom();
  saveKey(kGood);
  auto retry = sb.run({"pending", "--retry"});
  EXPECT_EQ(retry.exitCode, 0) << retry.out << retry.err;
  EXPECT_EQ(testing_cli::issuedReceipts(service.url()).size(), 3u);
  EXPECT_EQ(certificates(), 3u);
  expectWhole("a full disk in a batch");
  expectDocumentsUnchanged();
}

}  // namespace
