// UTF-8 paths reach Windows as UTF-16: held jobs, the prompt lock and file status in a
// folder whose name is outside any ANSI code page.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "held/prompt_lock.h"
#include "held/store.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/scoped_env.h"

namespace {

// A fresh folder named with Greek, Cyrillic and CJK letters, "&" and an apostrophe.
class Folder {
 public:
  Folder() {
    auto d = platform::makeTempDir(platform::tempDir(), "\u03b1\u0436\u6f22 & it's *");
    EXPECT_TRUE(d.ok()) << d.error().message();
    path = d ? *d : "";
  }
  ~Folder() { (void)platform::removeAll(path); }
  std::string file(const std::string& name, const std::string& content) const {
    const std::string p = base::joinPath({path, name});
    auto f = platform::File::open(p, platform::File::Mode::kCreateExclusive);
    EXPECT_TRUE(f.ok()) << f.error().message();
    if (f) (void)f->write(content);
    return p;
  }
  std::string path;
};

TEST(WindowsPaths, HeldJobsAreListedAndTheLockIsReleased) {
  Folder dir;
  testsupport::ScopedEnv env;
  env.set("QUIRA_PENDING_DIR", base::joinPath({dir.path, "pending \u00fc"}));
  const std::string pdf = dir.file("Q3 R\u00e9sum\u00e9 (final).pdf", "%PDF-1.4\n");
  auto held = held::holdJob(pdf, {"R\u00e9sum\u00e9", "", ""}, true, "watch", base::Error("no key"));
  ASSERT_TRUE(held.ok()) << held.error().message();
  EXPECT_FALSE(platform::fileStatus(pdf).ok());  // moved into the store
  const auto jobs = held::listHeld();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, held->id);
  EXPECT_EQ(jobs[0].title, "R\u00e9sum\u00e9");

  auto lock = held::promptLock();
  ASSERT_TRUE(lock.acquired);
  EXPECT_FALSE(held::promptLock().acquired);
  lock.release();
  EXPECT_FALSE(platform::fileStatus(base::joinPath({held::heldJobsDir(), ".prompt.lock"})).ok());
  EXPECT_TRUE(held::promptLock().acquired);

  held::removeHeld(jobs[0]);
  EXPECT_TRUE(held::listHeld().empty());
}

TEST(WindowsPaths, StatusListingAndRenameKeepTheNames) {
  Folder dir;
  const std::string a = dir.file("\u00e9t\u00e9 \u2014 1.txt", "12345");
  auto st = platform::fileStatus(a);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_TRUE(st->isRegular);
  EXPECT_EQ(st->size, 5);
  const auto age = std::chrono::system_clock::now() - st->modTime;
  EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5));

  const std::string b = base::joinPath({dir.path, "\u6f22\u5b57.txt"});
  ASSERT_FALSE(platform::renameFile(a, b));
  auto entries = platform::readDir(dir.path);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "\u6f22\u5b57.txt");
  EXPECT_EQ(*platform::readFile(b), "12345");
  EXPECT_TRUE(platform::isNotExistError(platform::fileStatus(a).error()));
}

}  // namespace
