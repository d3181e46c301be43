#include "dropfolder/watcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "support/scoped_env.h"
#include "support/slurp.h"
#include "support/wait.h"
#include "vlog/vlog.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

using testsupport::slurp;

void write(const std::string& path, const std::string& data, bool old = true) {
  std::ofstream(path, std::ios::binary) << data;
  if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
}

// A watcher on its own thread with a short interval and a recording processor.
class RunningWatcher {
 public:
  RunningWatcher(const std::string& dir, const std::string& work) {
    w.dir = dir;
    w.workDir = work;
    w.interval = std::chrono::milliseconds(50);
    w.outageRetry = std::chrono::milliseconds(100);
    w.process = [this](const printer::ReceivedDocument& j) -> base::Error {
      std::lock_guard lock(mu);
      jobs.push_back(j);
      contents.push_back(slurp(j.path));
      cv.notify_all();
      if (behave) return behave(j);
      return {};
    };
  }
  void start() {
    t = std::thread([this] { w.run(); });
  }
  ~RunningWatcher() {
    w.stop();
    if (t.joinable()) t.join();
  }
  bool waitJobs(size_t n, std::chrono::milliseconds limit = testsupport::kPatience) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return jobs.size() >= n; });
  }

  std::mutex mu;
  std::condition_variable cv;
  std::vector<printer::ReceivedDocument> jobs;
  std::vector<std::string> contents;
  std::function<base::Error(const printer::ReceivedDocument&)> behave;
  dropfolder::Watcher w;
  std::thread t;
};

TEST(Watcher, PicksUpFinishedFilesAndSkipsTheRest) {
  TempDir tmp;
  const std::string drop = tmp.str("drop"), work = tmp.str("work/nested");
  fs::create_directories(drop + "/sub");
  write(drop + "/a.pdf", "%PDF-1.7 a");
  write(drop + "/report.txt", "%PDF-1.4 b");
  for (const char* skipped : {"report.tmp", "REPORT.TMP", ".hidden.pdf", "sub/inner.pdf"}) {
    write(drop + "/" + skipped, "%PDF-skip");
  }
  write(drop + "/empty.pdf", "");
  RunningWatcher rw(drop, work);
  rw.start();
  ASSERT_TRUE(rw.waitJobs(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several more polls
  std::lock_guard lock(rw.mu);
  ASSERT_EQ(rw.jobs.size(), 2u);
  EXPECT_EQ(rw.contents[0], "%PDF-1.7 a");
  EXPECT_EQ(rw.contents[1], "%PDF-1.4 b");
  for (const printer::ReceivedDocument& j : rw.jobs) {
    EXPECT_EQ(j.source, "watch");
    EXPECT_EQ(j.ippJobId, 0);
    EXPECT_EQ(j.format, "application/pdf");
    EXPECT_EQ(j.user, "");
    EXPECT_EQ(j.bytes, 10);
    EXPECT_TRUE(std::regex_match(j.title, std::regex(R"(Printed \d{4}-\d\d-\d\d \d{6})"))) << j.title;
    EXPECT_TRUE(std::regex_match(j.id, std::regex(R"(J\d{8}-\d{6}-watch-\d+)"))) << j.id;
    EXPECT_EQ(j.path, work + "/" + j.id + ".pdf");
  }
  EXPECT_FALSE(fs::exists(drop + "/a.pdf"));
  EXPECT_FALSE(fs::exists(drop + "/report.txt"));
  for (const char* kept : {"report.tmp", "REPORT.TMP", ".hidden.pdf", "sub/inner.pdf", "empty.pdf"}) {
    EXPECT_TRUE(fs::exists(drop + "/" + kept)) << kept;
  }
  EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Watcher, WaitsForAStableSizeAndTwoSecondsOfQuiet) {
  TempDir tmp;
  const std::string drop = tmp.str("drop");
  fs::create_directories(drop);
  RunningWatcher rw(drop, tmp.str("work"));
  rw.start();
  write(drop + "/growing.pdf", "%PDF", false);
  // Growing on every poll: never the same size twice.
  for (int i = 0; i < 12; ++i) {
    std::ofstream(drop + "/growing.pdf", std::ios::app) << "more";
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  EXPECT_FALSE(rw.waitJobs(1, std::chrono::milliseconds(1)));
  // Now quiet: picked up only once its last write is 2 seconds old.
  const auto lastWrite = std::chrono::steady_clock::now();
  ASSERT_TRUE(rw.waitJobs(1));
  EXPECT_GE(std::chrono::steady_clock::now() - lastWrite, std::chrono::milliseconds(1500));
  std::string want = "%PDF";
  for (int i = 0; i < 12; ++i) want += "more";
  std::lock_guard lock(rw.mu);
  EXPECT_EQ(rw.contents[0], want);
}

TEST(Watcher, LogsAFolderOutageOnceAndResumesWhenItReturns) {
  TempDir tmp;
  testsupport::ScopedEnv env;
  env.set("ProgramData", tmp.str("pd"));
  const std::string log = vlog::init("watchtest", false);
  const std::string drop = tmp.str("missing");
  RunningWatcher rw(drop, tmp.str("work"));
  int calls = 0;
  rw.behave = [&calls](const printer::ReceivedDocument&) -> base::Error {
    if (++calls == 1) throw std::runtime_error("processor blew up");
    return base::Error("stamp refused");
  };
  rw.start();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return slurp(log).find("fallback printer disabled") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for more failed polls, which stay silent
  fs::create_directories(drop);
  write(drop + "/one.pdf", "%PDF-1");
  write(drop + "/two.pdf", "%PDF-2");
  ASSERT_TRUE(rw.waitJobs(2));
  rw.w.stop();
  rw.t.join();
  vlog::init("quira", false);
  const std::string text = slurp(log);
  const std::regex outage("ERROR watchtest pid=\\d+ job=- watch: read " + tmp.str("missing") +
                          ": .* \\(fallback printer disabled until it exists\\)\n");
  const auto n = std::distance(std::sregex_iterator(text.begin(), text.end(), outage), std::sregex_iterator());
  EXPECT_EQ(n, 1) << text;
  EXPECT_NE(text.find("watch: polling " + drop + " every 50ms (work=" + tmp.str("work") + ")"), std::string::npos);
  EXPECT_NE(text.find("watch: job FAILED after "), std::string::npos);
  EXPECT_NE(text.find(": panic: processor blew up\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": stamp refused\n"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(
      text,
      std::regex(R"(job=(J\S+-watch-\d+) watch: claimed ".*one\.pdf" \(6 bytes, magic="%PDF-1"\) → .*work/\1\.pdf)")))
      << text;
}

TEST(Watcher, CopiesWhenTheFileCannotBeRenamedAcrossVolumes) {
  if (fs::space("/dev/shm").capacity == fs::space(fs::temp_directory_path()).capacity) {
    GTEST_SKIP() << "no second file system for the drop folder";
  }
  TempDir tmp;
  const std::string drop = "/dev/shm/dezoz-watch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                           std::to_string(reinterpret_cast<uintptr_t>(&tmp));
  fs::create_directories(drop);
  write(drop + "/x.pdf", "%PDF-across");
  RunningWatcher rw(drop, tmp.str("work"));
  rw.start();
  const bool got = rw.waitJobs(1);
  rw.w.stop();
  rw.t.join();
  const bool stillThere = fs::exists(drop + "/x.pdf");
  fs::remove_all(drop);
  ASSERT_TRUE(got);
  EXPECT_EQ(rw.contents[0], "%PDF-across");
  EXPECT_FALSE(stillThere);
  EXPECT_EQ(fs::status(rw.jobs[0].path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Two helpers of one user watch with one work folder: the second waits while the first
// works, so no dropped file is handed on twice, and takes over once the first ends.
TEST(Watcher, ASecondWatcherOfTheWorkFolderWaitsUntilTheFirstEnds) {
  TempDir tmp;
  const std::string drop = tmp.str("drop"), work = tmp.str("work");
  fs::create_directories(drop);
  auto first = std::make_unique<RunningWatcher>(drop, work);
  first->start();
  write(drop + "/first.pdf", "%PDF-first");
  ASSERT_TRUE(first->waitJobs(1));  // the first one works
  RunningWatcher second(drop, work);
  second.start();
  constexpr size_t kDropped = 12;
  for (size_t i = 0; i < kDropped; ++i) write(drop + "/doc-" + std::to_string(i) + ".pdf", "%PDF-" + std::to_string(i));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    std::scoped_lock lock(first->mu, second.mu);
    return first->jobs.size() + second.jobs.size() >= 1 + kDropped;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second claim of any of them would show by now
  {
    std::scoped_lock lock(first->mu, second.mu);
    EXPECT_EQ(first->jobs.size(), 1 + kDropped);
    EXPECT_EQ(second.jobs.size(), 0u);
  }
  first.reset();
  write(drop + "/after.pdf", "%PDF-after");
  ASSERT_TRUE(second.waitJobs(1));
  EXPECT_EQ(second.contents, std::vector<std::string>{"%PDF-after"});
}

// Only plain files with a single name are claimed: a link (to a secret or to a folder), a
// pipe or a second name of another file is left where it is, untouched, never followed or
// waited on, and logged once however many polls see it.
TEST(Watcher, LeavesLinksPipesAndHardLinksAlone) {
  TempDir tmp;
  testsupport::ScopedEnv env;
  env.set("ProgramData", tmp.str("pd"));
  const std::string log = vlog::init("watchtest", false);
  const std::string drop = tmp.str("drop"), work = tmp.str("work");
  fs::create_directories(drop);
  fs::create_directories(tmp.path() / "home");
  const std::string secret = tmp.str("home/secret.txt");
  write(secret, "%PDF- the user's secret");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool logged;  // a link to a folder is skipped like a folder, without a word
  };
  const std::vector<Case> cases = {
      {"link.pdf", [&](const std::string& p) { fs::create_symlink(secret, p); }, true},
      {"dangling.pdf", [&](const std::string& p) { fs::create_symlink(tmp.str("nowhere"), p); }, true},
      {"folder-link.pdf", [&](const std::string& p) { fs::create_directory_symlink(tmp.str("home"), p); }, false},
      {"pipe.pdf", [&](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }, true},
      {"hardlink.pdf", [&](const std::string& p) { fs::create_hard_link(secret, p); }, true},
  };
  for (const Case& c : cases) c.plant(drop + "/" + c.name);
  RunningWatcher rw(drop, work);
  rw.start();
  // A plain file dropped after them is a marker: once it is claimed twice over, every
  // planted entry has been seen by several polls.
  write(drop + "/first.pdf", "%PDF-first");
  ASSERT_TRUE(rw.waitJobs(1));
  write(drop + "/second.pdf", "%PDF-second");
  ASSERT_TRUE(rw.waitJobs(2));
  rw.w.stop();
  rw.t.join();
  vlog::init("quira", false);
  std::lock_guard lock(rw.mu);
  EXPECT_EQ(rw.contents, (std::vector<std::string>{"%PDF-first", "%PDF-second"}));
  EXPECT_EQ(slurp(secret), "%PDF- the user's secret");
  const std::string text = slurp(log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(fs::symlink_status(drop + "/" + c.name).type() != fs::file_type::not_found);
    const std::string line = "watch: left alone \"" + drop + "/" + c.name + "\": ";
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    EXPECT_EQ(n, c.logged ? 1u : 0u) << text;
  }
  size_t workFiles = 0;  // the two documents (the hidden lock aside)
  for (const auto& e : fs::directory_iterator(work)) workFiles += e.path().filename().string().front() != '.';
  EXPECT_EQ(workFiles, 2u);
}

// A writer that keeps the file open is not claimed however long it pauses or however slowly
// it writes: the processor gets the whole document, once.
TEST(Watcher, AFileStillOpenForWritingIsNotClaimed) {
  struct Case {
    const char* name;
    int chunks;
    std::chrono::milliseconds pause;
  };
  // The settle window made short, so that the writer's pauses are far longer than it.
  for (const Case& c : {Case{"pauses mid-file", 2, std::chrono::milliseconds(1500)},
                        Case{"writes slowly", 6, std::chrono::milliseconds(400)}}) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string drop = tmp.str("drop");
    fs::create_directories(drop);
    RunningWatcher rw(drop, tmp.str("work"));
    rw.w.settleWindow = std::chrono::milliseconds(150);
    rw.start();
    std::string whole = "%PDF-";
    {
      std::ofstream out(drop + "/doc.pdf", std::ios::binary);
      out << whole << std::flush;
      for (int i = 0; i < c.chunks; ++i) {
        const std::string chunk(300 * 1024 / c.chunks, static_cast<char>('a' + i));
        out << chunk << std::flush;
        whole += chunk;
        std::this_thread::sleep_for(c.pause);  // the writer's own pace: the fault under test
      }
      EXPECT_FALSE(rw.waitJobs(1, std::chrono::milliseconds(1)));
    }
    ASSERT_TRUE(rw.waitJobs(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several more polls
    std::lock_guard lock(rw.mu);
    ASSERT_EQ(rw.jobs.size(), 1u);
    EXPECT_TRUE(rw.contents[0] == whole) << rw.contents[0].size() << " of " << whole.size() << " bytes";
  }
}

// Where the system cannot tell that the file is still written (another user's file, a
// network share), a work file that changed while it was processed is not lost: the
// processor keeps it, and it is handed on again, whole, once it has settled.
TEST(Watcher, AWorkFileThatChangedWhileProcessedIsProcessedAgainWhole) {
  TempDir tmp;
  const std::string drop = tmp.str("drop");
  fs::create_directories(drop);
  write(drop + "/doc.pdf", "%PDF-first half");
  RunningWatcher rw(drop, tmp.str("work"));
  int calls = 0;
  rw.behave = [&calls](const printer::ReceivedDocument& j) -> base::Error {
    if (++calls == 1) {
      std::ofstream(j.path, std::ios::app) << ", second half";  // the writer goes on meanwhile
    } else {
      fs::remove(j.path);  // stamped whole: the processor's to delete
    }
    return {};
  };
  rw.start();
  ASSERT_TRUE(rw.waitJobs(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several more polls
  std::lock_guard lock(rw.mu);
  ASSERT_EQ(rw.jobs.size(), 2u);
  EXPECT_EQ(rw.contents[0], "%PDF-first half");
  EXPECT_EQ(rw.contents[1], "%PDF-first half, second half");
  EXPECT_EQ(rw.jobs[0].path, rw.jobs[1].path);
  EXPECT_NE(rw.jobs[0].id, rw.jobs[1].id);
}

}  // namespace
