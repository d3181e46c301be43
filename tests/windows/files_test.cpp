// UTF-8 paths reach Windows as UTF-16: held jobs, the prompt lock and file status in a
// folder whose name is outside any ANSI code page; and paths past MAX_PATH.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "held/prompt_lock.h"
#include "held/store.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/windows/long_path.h"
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

// Every folder and file call takes a path past MAX_PATH: a folder of 300 units and more
// below the test folder is made, written, listed, locked and removed again.
TEST(WindowsPaths, FoldersAndFilesPastMaxPath) {
  Folder dir;
  std::string deep = dir.path;
  for (char c = 'a'; deep.size() < 320; ++c) deep += "\\" + std::string(40, c) + " \u00fc";
  ASSERT_FALSE(platform::mkdirAll(deep, 0700));
  EXPECT_TRUE(platform::fileStatus(deep)->isDir);

  const std::string a = base::joinPath({deep, "a.txt"});
  ASSERT_FALSE(platform::replaceFile(a, "12345", 0600));
  auto numbered = platform::createNumberedWith(
      deep, "a.txt", [](platform::File& f) { return f.write("6789"); },
      [](int i) { return platform::numberedName("a", i, 4) + ".txt"; });
  ASSERT_TRUE(numbered.ok()) << numbered.error().message();
  EXPECT_EQ(numbered->path, base::joinPath({deep, "a-2.txt"}));
  EXPECT_EQ(*platform::readFile(numbered->path), "6789");
  EXPECT_EQ(platform::fileStatus(a)->size, 5);
  EXPECT_TRUE(platform::isExistError(platform::renameNoReplace(numbered->path, a)));

  auto lock = platform::tryLockFile(base::joinPath({deep, ".lock"}));
  ASSERT_TRUE(lock.ok() && lock->held());
  auto sub = platform::makeTempDir(deep, "sub-*");
  ASSERT_TRUE(sub.ok()) << sub.error().message();

  auto entries = platform::readDir(deep);
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name + (e.isDir ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{".lock", "a-2.txt", "a.txt", base::baseName(*sub) + "/"}));
  lock->removeAndRelease();
  EXPECT_FALSE(platform::fileStatus(base::joinPath({deep, ".lock"})).ok());

  const auto readOnly = [&] {
    return (GetFileAttributesW(platform::win::longPath(a).c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
  };
  EXPECT_FALSE(platform::setPermissions(a, 0400));
  EXPECT_TRUE(readOnly());
  EXPECT_FALSE(platform::setPermissions(a, 0600));
  EXPECT_FALSE(readOnly());
  EXPECT_FALSE(platform::touchFile(a));
  auto free = platform::freeSpace(deep);
  ASSERT_TRUE(free.ok()) << free.error().message();
  EXPECT_GT(*free, 0);
  // (wine's GetFinalPathNameByHandleW holds MAX_PATH units at most: resolving is checked on
  // the test folder itself)
  auto resolved = platform::resolveLinks(dir.path);
  ASSERT_TRUE(resolved.ok()) << resolved.error().message();
  EXPECT_EQ(*resolved, dir.path);
  EXPECT_FALSE(platform::removePath(a));
  EXPECT_FALSE(platform::fileStatus(a).ok());

  EXPECT_FALSE(platform::removeAll(dir.path));
  EXPECT_TRUE(platform::isNotExistError(platform::fileStatus(dir.path).error()));
}

}  // namespace
