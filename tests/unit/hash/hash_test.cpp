/*
 * Checks that hash::fileSha256 returns the lowercase hex SHA-256 of a file's bytes for three fixed
 * inputs. It also checks that an open or read failure comes back as an error whose message names
 * the operation and the path.
 */
#include "hash/hash.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs.h"
#include "support/scoped_env.h"

namespace {

TEST(FileSHA256, KnownDigests) {
  testsupport::TempDir tmp;
  // Constructing and discarding the stream creates a zero-length file, so the first expectation is
  // the digest of no bytes at all.
  std::ofstream(tmp.str("empty"));
  EXPECT_EQ(*hash::fileSha256(tmp.str("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  std::ofstream(tmp.str("abc")) << "abc";
  EXPECT_EQ(*hash::fileSha256(tmp.str("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Larger than one read buffer: one million 'a' is a published test vector.
  std::ofstream(tmp.str("million")) << std::string(1000000, 'a');
  EXPECT_EQ(*hash::fileSha256(tmp.str("million")), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(FileSHA256, OpenAndReadErrorsComeBackUnchanged) {
  testsupport::TempDir tmp;
  auto missing = hash::fileSha256(tmp.str("nope"));
  EXPECT_EQ(missing.error().message(), "open " + tmp.str("nope") + ": no such file or directory");
  EXPECT_TRUE(platform::isNotExistError(missing.error()));
  // Opening the temporary directory itself gets past open and fails at read, which is why the
  // message starts with "read".
  EXPECT_EQ(hash::fileSha256(tmp.str()).error().message(), "read " + tmp.str() + ": is a directory");
}

}  // namespace
