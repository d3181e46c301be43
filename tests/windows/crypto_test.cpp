// Digests, random bytes and Base64 through CNG and CryptoAPI give the published answers.
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <set>

#include "base/paths.h"
#include "desktop/base64.h"
#include "hash/hash.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

TEST(WindowsCrypto, SHA256OfFilesAndSHA1) {
  auto dir = platform::makeTempDir(platform::tempDir(), "sha \u00fc *");
  ASSERT_TRUE(dir.ok());
  const struct {
    std::string content, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Larger than one read buffer.
      {std::string(3000000, 'a'), "2a152c894398719c0570f83fac34ac03a0f6e8e474b995c2403aa5434f7b9dd4"},
  };
  for (const auto& c : cases) {
    const std::string path = base::joinPath({*dir, "doc.pdf"});
    auto f = platform::File::open(path, platform::File::Mode::kTruncate);
    ASSERT_TRUE(f.ok());
    ASSERT_FALSE(f->write(c.content));
    ASSERT_FALSE(f->close());
    EXPECT_EQ(*hash::fileSha256(path), c.digest) << c.content.size();
  }
  (void)platform::removeAll(*dir);
  EXPECT_EQ(platform::hexLower(platform::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(WindowsCrypto, RandomBytesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string b(16, '\0');
    ASSERT_FALSE(platform::randomBytes(b.data(), b.size()));
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(WindowsCrypto, Base64BothWays) {
  const struct {
    std::string plain, encoded;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"J\u00fcrgen & O'Brien", "SsO8cmdlbiAmIE8nQnJpZW4="}};
  for (const auto& c : cases) {
    EXPECT_EQ(desktop::base64Encode(c.plain), c.encoded);
    EXPECT_EQ(desktop::base64Decode(c.encoded), c.plain);
  }
  const std::string big(100000, '\xff');
  EXPECT_EQ(desktop::base64Decode(desktop::base64Encode(big)), big);
  EXPECT_EQ(desktop::base64Decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_FALSE(desktop::base64Decode("Zm9").has_value());
}

}  // namespace
