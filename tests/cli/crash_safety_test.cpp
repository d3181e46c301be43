// kill -9 at random moments: of the stamp command while it stamps or holds a job, and of the
// print helper while it processes a printed one. Whatever the moment, the user's file is
// untouched, earlier results are never overwritten, every listed held job has its document,
// and the next run finishes the work.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "held/store.h"
#include "platform/env.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Background;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

constexpr const char* kSlowGood = "rArezu-slowgood-00000";
constexpr const char* kSlowRevoked = "rArezu-slowrevoked-00";
constexpr int kRounds = 12;

using testsupport::slurp;

// The whole results in a folder: the receipt records and the files they name. (A copy that
// no record names is a killed run's, which the next run removes.)
std::map<fs::path, std::string> snapshot(const fs::path& dir) {
  std::map<fs::path, std::string> files;
  for (const auto& record : testing_cli::filesContaining(dir, ".quira.json")) {
    files[record] = slurp(record);
    const auto j = nlohmann::json::parse(files[record], nullptr, false);
    if (!j.is_object()) continue;
    for (const char* key : {"original_file", "certificate_pdf"}) {
      const fs::path named = dir / j.value(key, "");
      if (fs::is_regular_file(named)) files[named] = slurp(named);
    }
  }
  return files;
}

// From the helpers' logs, for each spool document: how many times a document was received
// under that name, and how many receipts the service gave for it. A log line names its
// process and job ("pid=P job=J"); the job's "process:" line names its document.
std::map<std::string, std::pair<int, int>> receiptsPerSpooledDocument(const std::string& log) {
  const auto field = [](const std::string& line, const std::string& name) {
    const size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
  };
  std::map<std::string, std::pair<int, int>> counts;
  std::map<std::string, std::string> documentOfJob;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::string job = field(line, "pid") + " " + field(line, "job");
    if (const size_t at = line.find("ipp: received "); at != std::string::npos) {
      const std::string arrow = "\u2192 ";
      counts[line.substr(line.rfind(arrow) + arrow.size())].first++;
    } else if (line.find("process: source=ipp ") != std::string::npos) {
      std::string path = line.substr(line.rfind(" path=") + 6);
      if (path.size() >= 2 && path.front() == '"') path = path.substr(1, path.size() - 2);
      documentOfJob[job] = path;
    } else if (line.find("stamp: OK") != std::string::npos && documentOfJob.count(job)) {
      counts[documentOfJob[job]].second++;
    }
  }
  return counts;
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service.url().empty());
    sb.useService(service.url());
    sb.setEnv("QUIRA_PROMPT_FOR_FILENAME", "0");
    fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", sb.root() / "report.pdf");
    original = slurp(sb.root() / "report.pdf");
    fs::create_directories(sb.home() / ".quira");
    const unsigned seed = std::random_device{}();
    rng.seed(seed);
    RecordProperty("seed", std::to_string(seed));
    std::printf("kill schedule seed %u\n", seed);
  }
  void saveKey(const std::string& key) { sb.write("home/.quira/rarezu-token", key + "\n"); }
  std::chrono::milliseconds someMoment(int upToMs) {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, upToMs)(rng));
  }
  fs::path out() const { return sb.root() / "out"; }

  // Every listed held job's document is a whole copy of what was printed. (A retry killed
  // between deleting a stamped job's document and its sidecar leaves a sidecar that is no
  // longer listed; that is garbage, not a lost job.)
  void expectHeldJobsWhole(const std::string& context) {
    for (const auto& m : listHeld()) {
      EXPECT_EQ(slurp(sb.root() / "pending" / (m.id + ".pdf")), original) << context << " " << m.id;
    }
  }
  // The held jobs as the program lists them.
  std::vector<held::HeldJob> listHeld() {
    const auto saved = platform::lookupEnv("QUIRA_PENDING_DIR");
    platform::setEnv("QUIRA_PENDING_DIR", (sb.root() / "pending").string());
    auto jobs = held::listHeld();
    platform::setEnv("QUIRA_PENDING_DIR", saved);
    return jobs;
  }
  // Earlier results keep their bytes; new ones may appear.
  void expectNothingOverwritten(const std::map<fs::path, std::string>& before, const std::string& context) {
    const auto now = snapshot(out());
    for (const auto& [path, bytes] : before) {
      auto it = now.find(path);
      ASSERT_NE(it, now.end()) << context << " lost " << path;
      EXPECT_EQ(it->second, bytes) << context << " changed " << path;
    }
  }

  Sandbox sb;
  SandboxServer service{{std::string(kSlowGood) + "=delay=150ms", std::string(kSlowRevoked) + "=401,delay=150ms"}};
  std::string original;
  std::mt19937 rng;
};

TEST_F(CrashSafety, KillingTheStampCommandLosesAndOverwritesNothing) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    saveKey(round % 2 ? kSlowRevoked : kSlowGood);  // stamping, or holding after a refusal
    const auto before = snapshot(out());
    Background stamp(sb, {"stamp", "-out-dir", out().string(), "report.pdf"}, "stamp-" + std::to_string(round));
    std::this_thread::sleep_for(someMoment(400));
    ::kill(static_cast<pid_t>(stamp.pid()), SIGKILL);
    stamp.kill();
    EXPECT_EQ(slurp(sb.root() / "report.pdf"), original) << context;
    expectNothingOverwritten(before, context);
    expectHeldJobsWhole(context);
  }
  // The next run recovers: it stamps, and stamps every job held before it.
  saveKey("rArezu-good-000000000");
  const auto before = snapshot(out());
  auto r = sb.run({"stamp", "-out-dir", out().string(), "report.pdf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(listHeld().empty());
  expectNothingOverwritten(before, "recovery");
  for (const auto& f : testing_cli::filesContaining(out(), ".quira.json")) {
    EXPECT_NE(slurp(f).find("\"sha256\": "), std::string::npos) << f;  // every record is whole
  }
  for (const auto& f : testing_cli::filesContaining(out(), "report")) {  // and every copy
    const bool certificate = f.filename().string().find("-quira-timestamp-") != std::string::npos;
    if (f.extension() == ".pdf" && !certificate) {
      EXPECT_EQ(slurp(f), original) << f;
    }
  }
}

TEST_F(CrashSafety, KillingTheHelperLosesNoPrintedDocument) {
  const int port = testing_cli::freePort();
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  const fs::path spool = sb.root() / "xdg-cache/Quira/DodurOdodu/spool/ipp";
  const std::string printTest = std::string(DEZOZ_SOURCE_DIR) + "/tests/cli/data/print-and-wait.test";
  for (int round = 0; round < kRounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    saveKey(round % 2 ? kSlowRevoked : kSlowGood);
    const auto before = snapshot(out());
    Background helper(sb, {"serve", "-no-watch", "-addr", addr, "-out-dir", out().string()},
                      "serve-" + std::to_string(round));
    ASSERT_TRUE(testsupport::waitUntil([&] { return testing_cli::helperAnswers(addr); })) << helper.err();
    Background print(sb,
                     {"-t", "-d", "filename=" + (sb.root() / "report.pdf").string(), "-d", "format=application/pdf",
                      "-d", "jobname=report", "ipp://" + addr + "/ipp/print", printTest},
                     "print-" + std::to_string(round), "/usr/bin/ipptool");
    std::this_thread::sleep_for(someMoment(400));
    ::kill(static_cast<pid_t>(helper.pid()), SIGKILL);
    helper.kill();
    print.kill();
    expectNothingOverwritten(before, context);
    expectHeldJobsWhole(context);
  }
  // Each document the helper accepted is stamped, held, or still in the spool folder with
  // its record.
  const auto helperLog = [&] { return testing_cli::helperLogs(sb); };
  const std::string log = helperLog();
  size_t accepted = 0;
  for (size_t at = 0; (at = log.find("ipp: received ", at)) != std::string::npos; ++at) ++accepted;
  const size_t stamped = testing_cli::filesContaining(out(), "-quira-timestamp-").size();
  const size_t held = listHeld().size();
  const size_t spooled = testing_cli::filesContaining(spool, ".job.json").size();
  EXPECT_GE(stamped + held + spooled, accepted)
      << stamped << " stamped, " << held << " held, " << spooled << " spooled";

  // The next start with a good key stamps every held job and every spooled one.
  saveKey("rArezu-good-000000000");
  Background helper(sb, {"serve", "-no-watch", "-addr", addr, "-out-dir", out().string()}, "serve-recovery");
  EXPECT_TRUE(testsupport::waitUntil([&] { return listHeld().empty(); })) << listHeld().size() << " still held";
  EXPECT_TRUE(testsupport::waitUntil([&] { return testing_cli::filesContaining(spool, ".job.json").empty(); }))
      << helper.err() << helperLog().substr(log.size());
  // A document killed after its certificate was written but before its record went is
  // counted both stamped and spooled: the lower bound is what can be counted from outside.
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return testing_cli::filesContaining(out(), "-quira-timestamp-").size() >= stamped + held + spooled;
  })) << testing_cli::filesContaining(out(), "-quira-timestamp-").size()
      << " certificates, " << stamped << " stamped, " << held << " held, " << spooled << " spooled";
  // And no printed document was stamped twice: a receipt that came before a kill is the
  // one its document keeps.
  for (const auto& [document, times] : receiptsPerSpooledDocument(helperLog())) {
    EXPECT_LE(times.second, times.first) << document << ": printed " << times.first << " time(s), stamped "
                                         << times.second;
  }
}

}  // namespace
