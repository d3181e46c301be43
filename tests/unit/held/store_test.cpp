/*
 * Exercises the held-job store against a temporary pending folder and config home, both set
 * through environment variables in SetUp. holdJob copies or moves a document into that folder
 * under a generated id and writes a JSON sidecar beside it. listHeld reads the sidecars back,
 * dropping damaged ones and ones without a matching document, and removeHeld deletes both files.
 * moveOrCopy, isHoldID and the prompt lock file are also tested on their own.
 */
#include "held/store.h"
#include "held/prompt_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/fs.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/slurp.h"

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

class HeldStore : public ::testing::Test {
 protected:
  // Both variables point into the fresh temporary directory so the store writes nowhere else; the
  // config one lets the first test check that the default location stays untouched.
  void SetUp() override {
    env.set("QUIRA_PENDING_DIR", tmp.str("pending"));
    env.set("XDG_CONFIG_HOME", tmp.str("config"));
  }
  // Creates any missing parent folders, writes the content in binary mode (truncating an existing
  // file) and returns the full path as a string.
  std::string write(const std::string& rel, const std::string& content) {
    const fs::path p = tmp.path() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // Masks the permissions down to the nine rwx bits, so results compare directly with 0600 or
  // 0700.
  static unsigned mode(const std::string& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777; }

  testsupport::TempDir tmp;
  testsupport::ScopedEnv env;
};

TEST_F(HeldStore, HoldCopiesIntoTheChosenFolderOwnerOnly) {
  const std::string src = write("in/report.pdf", "%PDF-1.4 body");
  // Arguments are the source path, a target of title, output folder and output path, false to copy
  // rather than move, a source label, and the error that caused the hold, whose message becomes
  // the sidecar's reason.
  auto m = held::holdJob(src, {"Report", "", ""}, false, "cli", base::Error("no Quira signing key is set up"));
  ASSERT_TRUE(m.ok()) << m.error().message();
  // The id is eight digits, six digits and six lowercase hex digits joined by dashes, for example
  // 20250301-090000-0f3ac9.
  EXPECT_TRUE(std::regex_match(m->id, std::regex(R"(\d{8}-\d{6}-[0-9a-f]{6})"))) << m->id;
  EXPECT_TRUE(fs::exists(src));  // a copy leaves the user's file where it was
  EXPECT_EQ(m->pdf(), tmp.str("pending/" + m->id + ".pdf"));
  EXPECT_EQ(slurp(m->pdf()), "%PDF-1.4 body");
  EXPECT_EQ(mode(m->pdf()), 0600u);
  EXPECT_EQ(mode(m->meta()), 0600u);
  EXPECT_EQ(mode(tmp.str("pending")), 0700u);
  EXPECT_FALSE(fs::exists(tmp.path() / "config"));  // the default folder is left alone
  // The sidecar is pretty-printed with a two-space indent, keeps the field order id, title,
  // source, reason, created, leaves out the empty output folder and path, and has no trailing
  // newline.
  EXPECT_EQ(slurp(m->meta()), "{\n  \"id\": \"" + m->id +
                                  "\",\n  \"title\": \"Report\",\n  \"source\": \"cli\",\n"
                                  "  \"reason\": \"no Quira signing key is set up\",\n  \"created\": \"" +
                                  m->created + "\"\n}");
  // created is a date and time to the second, ending in either Z or a numeric offset such as
  // +01:00.
  EXPECT_TRUE(std::regex_match(m->created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")));
}

TEST_F(HeldStore, HoldWithMoveTakesTheFileAndKeepsEveryTargetField) {
  const std::string src = write("spool/job-7.pdf", "%PDF");
  auto m = held::holdJob(src, {"Invoice <7>", "/out", "/out/chosen.pdf"}, true, "ipp", base::Error("HTTP 403"));
  ASSERT_TRUE(m.ok());
  EXPECT_FALSE(fs::exists(src));
  auto back = held::decodeMeta(slurp(m->meta()));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->title, "Invoice <7>");
  EXPECT_EQ(back->outDir, "/out");
  EXPECT_EQ(back->outPath, "/out/chosen.pdf");
  EXPECT_EQ(back->source, "ipp");
  EXPECT_NE(slurp(m->meta()).find("\\u003c7\\u003e"), std::string::npos);
}

TEST_F(HeldStore, HoldOfAMissingDocumentWritesNoSidecar) {
  // Moving a file that does not exist fails; the loop below would throw if the pending folder were
  // absent, so the test needs it to exist and be empty.
  auto m = held::holdJob(tmp.str("nope.pdf"), {"x", "", ""}, true, "watch", base::Error("e"));
  ASSERT_FALSE(m.ok());
  EXPECT_TRUE(held::listHeld().empty());
  for (const auto& e : fs::directory_iterator(tmp.path() / "pending")) ADD_FAILURE() << e.path();
}

// A full disk while the sidecar is written: the document must not stay in the folder
// unlisted. It goes back where it came from (moved) or its copy goes (copied), so the
// caller still owns it; with room on the disk the same hold succeeds.
TEST_F(HeldStore, ASidecarThatCannotBeWrittenLeavesTheDocumentWithTheCaller) {
  const std::string doc = "%PDF-1.4 held";
  const struct {
    bool move;
    rlim_t limit;  // bytes a file may grow to: the document fits, a sidecar does not
    bool held;
  } cases[] = {{true, 64, false}, {false, 64, false}, {true, 1 << 20, true}, {false, 1 << 20, true}};
  // Each case starts from an empty pending folder and a freshly written source, so nothing from an
  // earlier case is counted.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "move" : "copy") + " limit " + std::to_string(c.limit));
    fs::remove_all(tmp.path() / "pending");
    const std::string src = write("spool/job.pdf", doc);
    // With a 64-byte limit the 13-byte document fits but the sidecar, which carries id, title,
    // source, reason and created, does not, so the hold must fail; at 1 << 20 (1048576 bytes) both
    // fit and the hold succeeds.
    const int code = testsupport::inChildWithFileSizeLimit(c.limit, [&] {
      auto m = held::holdJob(src, {"Job", "", ""}, c.move, "ipp", base::Error("HTTP 401"));
      return m.ok() ? 0 : 1;
    });
    ASSERT_EQ(code, c.held ? 0 : 1);
    const auto listed = held::listHeld();
    EXPECT_EQ(listed.size(), c.held ? 1u : 0u);
    if (c.held) {
      EXPECT_EQ(slurp(listed.at(0).pdf()), doc);
      // After a successful hold the source is still present only when it was copied.
      EXPECT_EQ(fs::exists(src), !c.move);
    } else {
      EXPECT_EQ(slurp(src), doc);  // nothing lost
      for (const auto& e : fs::directory_iterator(tmp.path() / "pending")) ADD_FAILURE() << "left behind: " << e.path();
    }
  }
}

TEST_F(HeldStore, CopyNeverOverwritesAnExistingDestination) {
  const std::string src = write("a.pdf", "new");
  const std::string dst = write("b.pdf", "old");
  // A copy onto an existing file is expected to return true, and neither file changes.
  EXPECT_TRUE(held::moveOrCopy(src, dst, false));
  EXPECT_EQ(slurp(dst), "old");
  EXPECT_TRUE(fs::exists(src));
}

TEST_F(HeldStore, MoveFallsBackToACopyAcrossFileSystems) {
  // /dev/shm is a different file system from the temporary folder on most machines.
  std::error_code ec;
  // Skipped when /dev/shm is absent or grants no permissions, since the two-file-system case
  // cannot be set up then.
  if (!fs::is_directory("/dev/shm") || fs::status("/dev/shm").permissions() == fs::perms::none) GTEST_SKIP();
  // The random seed and the clock count make the name unlikely to clash with another run's file in
  // the shared folder.
  const std::string src = "/dev/shm/dezoz-move-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::ofstream(src) << "bytes";
  const std::string dst = tmp.str("moved.pdf");
  // A false result comes with the source gone and its bytes at dst, so the move finished even
  // though source and destination are on different file systems.
  EXPECT_FALSE(held::moveOrCopy(src, dst, true));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(slurp(dst), "bytes");
  // Removes any leftover source; the error code absorbs the failure when the file is already gone.
  fs::remove(src, ec);
}

TEST_F(HeldStore, ListingSkipsDamagedAndOrphanedEntriesAndSortsById) {
  // Builds a minimal one-line sidecar with no output fields, which listHeld must accept even
  // though it is not pretty-printed.
  auto sidecar = [](const std::string& id) {
    return "{\"id\":\"" + id + "\",\"title\":\"t\",\"source\":\"ipp\",\"reason\":\"r\",\"created\":\"c\"}";
  };
  write("pending/20250301-100000-000001.pdf", "%PDF");
  write("pending/later.json", sidecar("20250301-100000-000001"));  // named unlike its id: listed
  write("pending/20250301-090000-ffffff.pdf", "%PDF");
  write("pending/20250301-090000-ffffff.json", sidecar("20250301-090000-ffffff"));
  write("pending/20250301-090000-00000a.pdf", "%PDF");
  write("pending/20250301-090000-00000a.json", sidecar("20250301-090000-00000a"));
  write("pending/20250301-110000-aaaaaa.json", sidecar("20250301-110000-aaaaaa"));  // no document
  write("pending/20250301-120000-aaaaaa.pdf", "%PDF");                              // no sidecar
  write("pending/20250301-130000-aaaaaa.pdf", "%PDF");
  write("pending/20250301-130000-aaaaaa.JSON", sidecar("20250301-130000-aaaaaa"));  // capital extension
  write("pending/empty-id.json", sidecar(""));
  write("pending/missing-id.json", "{\"title\":\"t\"}");
  write("pending/broken.json", "{\"id\":\"20250301-120000-aaaaaa\",");
  write("pending/wrong-type.json", "{\"id\":\"20250301-120000-aaaaaa\",\"title\":7}");
  write("pending/.prompt.lock", "1 x\n");
  // Ids that are not hold ids never name a file, even when that file exists.
  write("outside.pdf", "%PDF");
  write("pending/escape.json", sidecar("../outside"));
  write("pending/20250301-140000-ABCDEF.pdf", "%PDF");
  write("pending/upper.json", sidecar("20250301-140000-ABCDEF"));

  // Only three entries have both a well-formed sidecar and a document named after a valid
  // lowercase id. They come back sorted by id, so 090000-00000a precedes 090000-ffffff. The
  // uppercase-hex id, the ../ id, the .JSON file, the lock file and each broken, mistyped or
  // id-less sidecar are all dropped.
  const auto jobs = held::listHeld();
  std::vector<std::string> ids;
  for (const auto& j : jobs) ids.push_back(j.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"20250301-090000-00000a", "20250301-090000-ffffff", "20250301-100000-000001"}));
  EXPECT_TRUE(fs::exists(tmp.path() / "pending/20250301-110000-aaaaaa.json"));  // stays on disk
}

TEST_F(HeldStore, MissingFolderListsEmptyAndRemoveDeletesBothFiles) {
  EXPECT_TRUE(held::listHeld().empty());
  // Empty title, source and reason still produce a hold; source and reason are written as empty
  // strings, while the empty output folder and path are left out.
  auto m = held::holdJob(write("x.pdf", "%PDF"), {"", "", ""}, false, "", base::Error(""));
  ASSERT_TRUE(m.ok());
  const std::string text = slurp(m->meta());
  EXPECT_NE(text.find("\"source\": \"\""), std::string::npos);
  EXPECT_NE(text.find("\"reason\": \"\""), std::string::npos);
  EXPECT_EQ(text.find("outDir"), std::string::npos);
  EXPECT_EQ(text.find("outPath"), std::string::npos);
  ASSERT_EQ(held::listHeld().size(), 1u);
  // removeHeld reports nothing back, and calling it again on a job that is already gone must
  // neither throw nor fail.
  held::removeHeld(*m);
  EXPECT_FALSE(fs::exists(m->pdf()));
  EXPECT_FALSE(fs::exists(m->meta()));
  held::removeHeld(*m);  // a second removal is harmless
}

TEST_F(HeldStore, HoldIdForm) {
  // Any digits are accepted in the date and time parts, even 99999999-999999, so only the form is
  // checked and not a calendar value. Rejected are uppercase hex, a short or overlong hex part, a
  // path prefix, an underscore in place of a dash, and a dash in the wrong place.
  for (const char* id : {"20250301-090000-0f3ac9", "99999999-999999-ffffff"}) EXPECT_TRUE(held::isHoldID(id)) << id;
  for (const char* id : {"", "20250301-090000-0F3AC9", "20250301-090000-0f3ac", "20250301-090000-0f3ac9x",
                         "../20250301-090000-0f3ac9", "20250301_090000-0f3ac9", "2025030-1090000-0f3ac9"}) {
    EXPECT_FALSE(held::isHoldID(id)) << id;
  }
}

// A prompt may stay open longer than the staleness limit: the holder keeps the lock fresh,
// and releasing never deletes a lock that another process took after breaking this one.
TEST_F(HeldStore, PromptLockStaysFreshWhileHeldAndReleasesOnlyItsOwnFile) {
  const std::string lock = tmp.str("pending/.prompt.lock");
  // With a 20 ms argument, the 100 ms wait further down spans several refresh periods.
  auto held = held::promptLock(std::chrono::milliseconds(20));
  ASSERT_TRUE(held.acquired);
  // Backdating the file by 30 minutes makes it look stale; the loop then polls for up to ten
  // seconds (1000 times 10 ms) until the holder has set the time back to within the last minute.
  fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(30));
  bool refreshed = false;
  for (int i = 0; i < 1000 && !refreshed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    refreshed = fs::file_time_type::clock::now() - fs::last_write_time(lock) < std::chrono::minutes(1);
  }
  EXPECT_TRUE(refreshed);
  EXPECT_FALSE(held::promptLock().acquired) << "a fresh lock is not broken";

  // The holder must neither refresh nor, on release, delete a file whose content it did not write.
  write("pending/.prompt.lock", "4242 another holder\n");  // broken and taken by another process
  fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(30));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several refresh periods
  EXPECT_GT(fs::file_time_type::clock::now() - fs::last_write_time(lock), std::chrono::minutes(29))
      << "another holder's lock is not refreshed";
  held.release();
  EXPECT_EQ(slurp(lock), "4242 another holder\n");
  fs::remove(lock);

  auto dropped = held::promptLock();
  ASSERT_TRUE(dropped.acquired);
  // Assigning an empty handle drops the last copy of the acquired one, which must remove the lock
  // file.
  dropped = {};  // the last copy goes: released
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(HeldStore, PromptLockIsExclusiveUntilReleasedOrStale) {
  auto first = held::promptLock();
  ASSERT_TRUE(first.acquired);
  const std::string lock = tmp.str("pending/.prompt.lock");
  // The lock file holds a process id, a space, a timestamp and a newline.
  EXPECT_TRUE(std::regex_match(slurp(lock), std::regex(R"(\d+ \d{4}-\d\d-\d\dT\S+\n)")));
  EXPECT_EQ(mode(lock), 0600u);
  auto second = held::promptLock();
  EXPECT_FALSE(second.acquired);
  second.release();  // does nothing: the lock stays
  EXPECT_TRUE(fs::exists(lock));
  first.release();
  EXPECT_FALSE(fs::exists(lock));

  const struct {
    int ageMinutes;
    bool acquired;
  } cases[] = {{19, false}, {21, true}};
  // The 19- and 21-minute cases bracket the staleness limit: a 19-minute-old lock still blocks,
  // while a 21-minute-old one is broken and rewritten with new content.
  for (const auto& c : cases) {
    write("pending/.prompt.lock", "999999 old\n");
    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(c.ageMinutes));
    auto l = held::promptLock();
    EXPECT_EQ(l.acquired, c.acquired) << c.ageMinutes;
    if (c.acquired) {
      EXPECT_NE(slurp(lock), "999999 old\n");
    }
    // A handle that did not acquire the lock leaves the file on release, so the file is removed by
    // hand before the next case.
    l.release();
    fs::remove(lock);
  }
}

}  // namespace
