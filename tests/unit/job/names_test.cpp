/*
 * Tests how job output is named and written: stems taken from source paths or user overrides,
 * receipt ids turned into file-name parts, and numbered names kept within one file name's byte
 * limit. reserveOriginal picks the lowest number at which both the copy and its receipt record are
 * free, then writes the copy there. writeExclusive and reserveOriginal share the numbered search
 * and its "no free file name" error. replaceWithCopy overwrites a chosen file and leaves the old
 * content and no temporary file when the copy fails.
 */
#include "job/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// An open source document holding `bytes`, kept in a folder of its own.
platform::File sourceWith(const std::string& bytes) {
  // Static, so every source lives until the program ends in a folder apart from each test's own
  // TempDir, and never shows up in the listings those tests compare.
  static TempDir sources;
  static int n = 0;
  const std::string path = sources.str("source-" + std::to_string(++n));
  std::ofstream(path, std::ios::binary) << bytes;
  // The tests depend on this open succeeding, since value() is taken without a check.
  return platform::File::open(path, platform::File::Mode::kRead).value();
}

// Runs of other characters become one dash and dashes are trimmed from the ends. "Q3 Résumé
// (final)" keeps "Q3", "R", "sum" and "final", joined by single dashes. Only the last extension
// goes, so "-x-.tar.gz" loses ".gz" and its leading dash.
TEST(JobNames, Stems) {
  const struct {
    std::string source, override, want;
  } cases[] = {
      {"/in/Report.pdf", "", "Report"},
      {"/in/Q3 R\u00e9sum\u00e9 (final).pdf", "", "Q3-R-sum-final"},
      {"/in/..pdf", "", "document"},
      {"/in/.hidden", "", "document"},
      {"/in/-x-.tar.gz", "", "x-.tar"},
      {"/in/Report.pdf", "My Report", "My-Report"},
      {"/in/Report.pdf", ".pdf", ""},            // an override gets no default
      {"/in/Report.pdf", "a/b.c/d", "a-b.c-d"},  // no extension when a slash follows the dot
  };
  for (const auto& c : cases)
    EXPECT_EQ(job::stemFromPath(c.source, c.override), c.want) << c.source << "|" << c.override;
}

TEST(JobNames, UserStemKeepsLettersAndReplacesReservedCharacters) {
  EXPECT_EQ(job::userStem("Invoice"), "Invoice");
  // Each reserved or control character becomes its own dash, with no collapsing: "|?*\x01" gives
  // four dashes. The ".pdf" extension is dropped.
  EXPECT_EQ(job::userStem("Fa<ct>u:r\"e|?*\x01.pdf"), "Fa-ct-u-r-e----");
  // Leading spaces and trailing dots and spaces are trimmed, but the accents and the inner space
  // stay.
  EXPECT_EQ(job::userStem("  R\u00e9sum\u00e9 v2... .pdf"), "R\u00e9sum\u00e9 v2");
  EXPECT_EQ(job::userStem(" .. .pdf"), "document");
}

TEST(JobNames, ReceiptIDs) {
  // Slashes and colons become dashes; dots inside the id stay.
  EXPECT_EQ(job::sanitizeReceiptId("bafy/..:x"), "bafy-..-x");
  EXPECT_EQ(job::sanitizeReceiptId("///"), "unknown");
  // Spaces, dashes and dots are trimmed from both ends.
  EXPECT_EQ(job::sanitizeReceiptId("  -.abc.-  "), "abc");
  // Ids are cut to 180 bytes.
  EXPECT_EQ(job::sanitizeReceiptId(std::string(300, 'a')), std::string(180, 'a'));
}

// Number 1 gives the bare stem and any higher number appends "-n". The whole name is kept to 255
// minus the last argument, which is 251 here. With "-12" (3 bytes), the 300-byte stem is cut to
// 248.
TEST(JobNames, NumberedNamesFitInOneFileName) {
  EXPECT_EQ(platform::numberedName("Report", 1, 4), "Report");
  EXPECT_EQ(platform::numberedName("Report", 2, 4), "Report-2");
  EXPECT_EQ(platform::numberedName(std::string(300, 'a'), 1, 4), std::string(251, 'a'));
  EXPECT_EQ(platform::numberedName(std::string(300, 'a'), 12, 4), std::string(248, 'a') + "-12");
  std::string accented;
  for (int i = 0; i < 130; ++i) accented += "\u00e9";  // 260 bytes
  // 130 two-byte characters make 260 bytes. With "-2" the stem may use 249 bytes, but that would
  // split a character, so it drops to 248.
  EXPECT_EQ(platform::numberedName(accented, 2, 4).size(), 248u + 2u) << "never half a character";
}

TEST(JobNames, ReserveOriginalFollowsTheReceiptRecordsSuffix) {
  TempDir tmp;
  // A leftover copy without a record: the copy moves on to -2, and so does the stem.
  std::ofstream(tmp.str("Report.pdf")) << "old";
  auto src = sourceWith("new");
  // Report.pdf already exists, so number 1 is taken and both the copy and the returned stem use 2.
  auto r = job::reserveOriginal(tmp.str(), "Report.pdf", "Report", src);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->copyPath, tmp.str("Report-2.pdf"));
  EXPECT_EQ(r->stem, "Report-2");
  EXPECT_EQ(r->byteLength, 3);
  EXPECT_EQ(*platform::readFile(r->copyPath), "new");
  // A record under stem -3 makes the next job skip -3 even though its copy name is free.
  std::ofstream(tmp.str("Report-3.quira.json")) << "{}";
  src = sourceWith("newer");
  r = job::reserveOriginal(tmp.str(), "Report.pdf", "Report", src);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->copyPath, tmp.str("Report-4.pdf"));
  EXPECT_EQ(*platform::readFile(tmp.str("Report.pdf")), "old");
}

TEST(JobNames, AllNamesTaken) {
  TempDir tmp;
  // With the last argument 0, this fills every numbered name from c.json to c-9999.json.
  for (int i = 1; i <= 9999; ++i) std::ofstream(tmp.str(platform::numberedName("c", i, 0) + ".json"));
  auto w = job::writeExclusive(tmp.str(), "c", ".json", "x", false);
  EXPECT_EQ(w.error().message(), "no free file name for c.json in " + tmp.str());
  auto src = sourceWith("x");
  // The original's search runs out in the same way and reports the same message.
  auto r = job::reserveOriginal(tmp.str(), "c.json", "c", src);
  EXPECT_EQ(r.error().message(), "no free file name for c.json in " + tmp.str());
}

TEST(JobNames, AFailedCopyLeavesNoFileBehind) {
  TempDir tmp;
  fs::create_directory(tmp.str("folder"));
  // Opening a directory for reading succeeds, but reading from it fails, which makes the copy step
  // fail.
  auto unreadable = platform::File::open(tmp.str("folder"), platform::File::Mode::kRead);
  ASSERT_TRUE(unreadable.ok());
  auto r = job::reserveOriginal(tmp.str(), "Report.pdf", "Report", *unreadable);
  EXPECT_EQ(r.error().message(), "read " + tmp.str("folder") + ": is a directory");
  // The copy name was reserved before the read failed, and it must be removed again.
  EXPECT_FALSE(fs::exists(tmp.str("Report.pdf")));
}

TEST(JobNames, ReplaceWithCopy) {
  TempDir tmp;
  std::ofstream(tmp.str("Invoice.pdf")) << "old";
  auto src = sourceWith("fresh");
  auto n = job::replaceWithCopy(tmp.str("Invoice.pdf"), src);
  ASSERT_TRUE(n.ok()) << n.error().message();
  // The result is the byte count written, here 5 for "fresh".
  EXPECT_EQ(*n, 5);
  EXPECT_EQ(*platform::readFile(tmp.str("Invoice.pdf")), "fresh");

  // The chosen file is the source itself: it must come out whole, not truncated.
  auto self = platform::File::open(tmp.str("Invoice.pdf"), platform::File::Mode::kRead);
  ASSERT_TRUE(job::replaceWithCopy(tmp.str("Invoice.pdf"), *self).ok());
  EXPECT_EQ(*platform::readFile(tmp.str("Invoice.pdf")), "fresh");

  // A copy that fails leaves the old file as it was and no temporary file.
  fs::create_directory(tmp.str("folder"));
  auto unreadable = platform::File::open(tmp.str("folder"), platform::File::Mode::kRead);
  EXPECT_FALSE(job::replaceWithCopy(tmp.str("Invoice.pdf"), *unreadable).ok());
  EXPECT_EQ(*platform::readFile(tmp.str("Invoice.pdf")), "fresh");
  std::vector<std::string> left;
  // Only the two expected entries may remain, so any temporary file from the failed copy must be
  // gone.
  for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Invoice.pdf", "folder"}));
}

TEST(JobNames, OtherErrorsStopTheSearch) {
  TempDir tmp;
  // A missing directory is not a name clash. Its not-exist error comes back as it is, not as the
  // "no free file name" message.
  auto w = job::writeExclusive(tmp.str("missing"), "c", ".pdf", "x", false);
  EXPECT_TRUE(platform::isNotExistError(w.error())) << w.error().message();
}

}  // namespace
