// New result files never replace a file and never show a part of themselves under their
// name: a process killed while writing one leaves no half result behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "support/scoped_env.h"

namespace {

using testsupport::TempDir;

// Creates the file exclusively and writes to it. write returns an Error that is empty on success,
// hence ASSERT_FALSE.
void put(const std::string& path, const std::string& content) {
  auto f = platform::File::open(path, platform::File::Mode::kCreateExclusive);
  ASSERT_TRUE(f.ok()) << f.error().message();
  ASSERT_FALSE(f->write(content));
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  const auto entries = platform::readDir(dir);
  for (const auto& e : *entries) out.push_back(e.name);
  return out;
}

// The name for attempt i: numberedName with prefix r and argument 5, plus .json. Attempt 2 comes
// out as r-2.json.
std::string numbered(int i) { return platform::numberedName("r", i, 5) + ".json"; }

TEST(NumberedFiles, RenameNoReplaceKeepsAnExistingTarget) {
  TempDir tmp;
  put(tmp.str("new"), "new");
  put(tmp.str("old"), "old");
  // The rename fails with an exist error and neither file changes, so the source is still there to
  // place under another name.
  base::Error taken = platform::renameNoReplace(tmp.str("new"), tmp.str("old"));
  EXPECT_TRUE(platform::isExistError(taken)) << taken.message();
  EXPECT_EQ(*platform::readFile(tmp.str("old")), "old");
  EXPECT_EQ(*platform::readFile(tmp.str("new")), "new");

  // With a free target the rename moves the file: new is gone and free holds its content.
  ASSERT_FALSE(platform::renameNoReplace(tmp.str("new"), tmp.str("free")));
  EXPECT_EQ(*platform::readFile(tmp.str("free")), "new");
  EXPECT_EQ(names(tmp.str()), (std::vector<std::string>{"free", "old"}));
}

TEST(NumberedFiles, TheNameAppearsOnlyWithTheWholeFile) {
  TempDir tmp;
  // r.json is taken, so the first free numbered name is used.
  put(tmp.str("r.json"), "taken");
  bool visibleWhileWriting = false;
  // The writer writes in two parts and checks between them whether r-2.json is already visible. It
  // must not be until the writer returns.
  auto placed = platform::createNumberedWith(
      tmp.str(), "r.json",
      [&](platform::File& f) {
        base::Error e = f.write("wh");
        visibleWhileWriting |= platform::fileStatus(tmp.str("r-2.json")).ok();
        if (!e) e = f.write("ole");
        return e;
      },
      numbered);
  ASSERT_TRUE(placed.ok()) << placed.error().message();
  EXPECT_FALSE(visibleWhileWriting);
  EXPECT_EQ(placed->path, tmp.str("r-2.json"));
  EXPECT_EQ(placed->number, 2);
  EXPECT_EQ(*platform::readFile(placed->path), "whole");
  EXPECT_EQ(*platform::readFile(tmp.str("r.json")), "taken");
  // Only these two names remain, so nothing used while writing was left in the folder.
  EXPECT_EQ(names(tmp.str()), (std::vector<std::string>{"r-2.json", "r.json"}));
#ifndef _WIN32
  // Permission bits of owner read and write only, that is 0600.
  EXPECT_EQ(std::filesystem::status(placed->path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST(NumberedFiles, SkippedNamesAndFailuresLeaveNothingBehind) {
  TempDir tmp;
  // Names returned empty are skipped, so attempts 1 and 2 are passed over and attempt 3 is placed.
  auto skipped = platform::createNumberedWith(
      tmp.str(), "r.json", [](platform::File& f) { return f.write("x"); },
      [](int i) { return i < 3 ? std::string() : numbered(i); });
  ASSERT_TRUE(skipped.ok()) << skipped.error().message();
  EXPECT_EQ(skipped->path, tmp.str("r-3.json"));

  // A writer's error is returned unchanged.
  auto failed = platform::createNumberedWith(
      tmp.str(), "r.json", [](platform::File&) { return base::Error("disk full"); }, numbered);
  EXPECT_EQ(failed.error().message(), "disk full");
  // When every name is empty, the call gives up with a message naming the file and the folder.
  auto none = platform::createNumberedWith(
      tmp.str(), "r.json", [](platform::File& f) { return f.write("x"); }, [](int) { return std::string(); });
  EXPECT_EQ(none.error().message(), "no free file name for r.json in " + tmp.str());
  // A missing folder gives a not-exist error. Afterwards only r-3.json is in the folder, so none
  // of the failed calls left a file.
  auto missing = platform::createNumberedWith(
      tmp.str("gone"), "r.json", [](platform::File& f) { return f.write("x"); }, numbered);
  EXPECT_TRUE(platform::isNotExistError(missing.error())) << missing.error().message();
  EXPECT_EQ(names(tmp.str()), (std::vector<std::string>{"r-3.json"}));
}

}  // namespace
