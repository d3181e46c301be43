// Locks on files that mark work in progress: a lock taken on an existing file only never
// makes one, and never passes for its holder's end while the holder has it.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/scoped_env.h"

namespace {

using testsupport::TempDir;

TEST(FileLock, ALockOnAnExistingFileIsHeldOnlyWhenNobodyHasItAndNeverMakesTheFile) {
  TempDir tmp;
  const std::string marker = tmp.str("marker");

  auto none = platform::tryLockExistingFile(marker);
  ASSERT_TRUE(none.ok()) << none.error().message();
  EXPECT_FALSE(none->held());
  EXPECT_FALSE(platform::linkStatus(marker).ok()) << "the lock made the file";

  auto holder = platform::tryLockFile(marker);
  ASSERT_TRUE(holder.ok() && holder->held());
  auto whileHeld = platform::tryLockExistingFile(marker);
  ASSERT_TRUE(whileHeld.ok()) << whileHeld.error().message();
  EXPECT_FALSE(whileHeld->held());

  holder->release();  // a holder that ended without removing it (a killed run)
  auto afterEnd = platform::tryLockExistingFile(marker);
  ASSERT_TRUE(afterEnd.ok()) << afterEnd.error().message();
  EXPECT_TRUE(afterEnd->held());

  afterEnd->removeAndRelease();  // a holder done with it
  auto removed = platform::tryLockExistingFile(marker);
  ASSERT_TRUE(removed.ok()) << removed.error().message();
  EXPECT_FALSE(removed->held());
  EXPECT_FALSE(platform::linkStatus(marker).ok());
}

}  // namespace
