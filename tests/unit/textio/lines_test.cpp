/*
 * Tests for LineReader over real files: lines are split on line feeds with carriage returns
 * dropped, and a line of 64 KiB stops reading with a "token too long" error while the lines read
 * before it are kept.
 */
#include "textio/lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string tempFile(const std::string& content) {
  // The random seed and the test's name make the file name, so each test writes its own file.
  const auto p = std::filesystem::temp_directory_path() /
                 ("lines-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::vector<std::string> readAll(const std::string& path, base::Error& err) {
  auto f = platform::File::open(path, platform::File::Mode::kRead);
  EXPECT_TRUE(f.ok());
  textio::LineReader r(*f);
  std::vector<std::string> out;
  std::string line;
  while (r.next(line)) out.push_back(line);
  err = r.error();
  return out;
}

TEST(LineReader, SplitsOnLineFeedsAndDropsCarriageReturns) {
  base::Error err;
  EXPECT_EQ(readAll(tempFile("a\r\nb\n\nlast"), err), (std::vector<std::string>{"a", "b", "", "last"}));
  EXPECT_FALSE(err);
}

TEST(LineReader, LineOfSixtyFourKiBIsTooLong) {
  base::Error err;
  // 64 * 1024 - 1 = 65535 bytes still fits; the 65536-byte line below is the first that is too
  // long.
  const std::string fits(64 * 1024 - 1, 'x');
  EXPECT_EQ(readAll(tempFile(fits + "\nok\n"), err).size(), 2u);
  EXPECT_FALSE(err);
  const std::string tooLong(64 * 1024, 'x');
  EXPECT_EQ(readAll(tempFile("first\n" + tooLong + "\nafter\n"), err), std::vector<std::string>{"first"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "token too long");
}

}  // namespace
