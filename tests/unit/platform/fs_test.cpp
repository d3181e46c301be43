/*
 * Tests File::copyFrom. It must copy every remaining byte of large, empty and size-less files, and
 * its error must name the side that failed.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"

namespace {

using testsupport::TempDir;

// Opens the source for reading and creates the target exclusively with mode 0600, then copies. It
// stores the byte count and returns the target's contents, or returns an error message in their
// place.
std::string copyOf(const std::string& from, const std::string& to, long long* copied) {
  auto src = platform::File::open(from, platform::File::Mode::kRead);
  auto dst = platform::File::open(to, platform::File::Mode::kCreateExclusive, 0600);
  if (!src || !dst) return "open failed";
  auto n = dst->copyFrom(*src);
  if (!n) return n.error().message();
  *copied = *n;
  (void)dst->close();
  return *platform::readFile(to);
}

TEST(PlatformFs, CopyFromCopiesEverythingLeft) {
  TempDir tmp;
  // 3 MiB plus 17 bytes in the pattern i*131 mod 251, so a misplaced, repeated or missing block
  // changes the content.
  std::string big(3 * (1 << 20) + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  std::ofstream(tmp.str("big"), std::ios::binary) << big;
  std::ofstream(tmp.str("empty"), std::ios::binary);

  long long n = -1;
  EXPECT_EQ(copyOf(tmp.str("big"), tmp.str("big.copy"), &n), big);
  EXPECT_EQ(n, static_cast<long long>(big.size()));
  EXPECT_EQ(copyOf(tmp.str("empty"), tmp.str("empty.copy"), &n), "");
  EXPECT_EQ(n, 0);
  // Files whose size the kernel reports as 0 still copy in full.
  const std::string status = *platform::readFile("/proc/self/mounts");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(copyOf("/proc/self/mounts", tmp.str("mounts"), &n), status);
}

TEST(PlatformFs, CopyFromNamesTheFailingSide) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.str("dir"));
  long long n = 0;
  // copyOf returns "open failed" when either open fails, so here opening the directory succeeded.
  // The failure came from reading, and is prefixed with "read" and the source path.
  EXPECT_EQ(copyOf(tmp.str("dir"), tmp.str("out"), &n), "read " + tmp.str("dir") + ": is a directory");
}

}  // namespace
