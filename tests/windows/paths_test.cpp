// Path texts on Windows keep their volume: a drive, a share (\\host\share) or the extended
// form (\\?\C:, \\?\UNC\host\share) is never cleaned away or taken for a folder.
#include <gtest/gtest.h>

#include <string>

#include "base/paths.h"

namespace {

TEST(WindowsPathTexts, JoiningKeepsTheVolume) {
  const struct {
    std::string folder, name, joined;
  } cases[] = {
      {"C:\\a\\b", "..\\c.pdf", "C:\\a\\c.pdf"},
      {"\\\\host\\share\\dir", "c.pdf", "\\\\host\\share\\dir\\c.pdf"},
      {"\\\\host\\share", "c.pdf", "\\\\host\\share\\c.pdf"},
      {"//host/share/dir", "..\\c.pdf", "\\\\host\\share\\c.pdf"},
      {"\\\\host\\share\\dir", "..\\..\\c.pdf", "\\\\host\\share\\c.pdf"},
      {"\\\\?\\C:\\dir", "c.pdf", "\\\\?\\C:\\dir\\c.pdf"},
      {"\\\\?\\UNC\\host\\share\\dir", "c.pdf", "\\\\?\\UNC\\host\\share\\dir\\c.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::joinPath({c.folder, c.name}), c.joined) << c.folder;
  EXPECT_EQ(base::cleanPath("\\\\host\\share"), "\\\\host\\share");
}

TEST(WindowsPathTexts, FolderAndNameOfAPathOnAShare) {
  EXPECT_EQ(base::dirName("\\\\host\\share\\c.pdf"), "\\\\host\\share\\");
  EXPECT_EQ(base::dirName("\\\\host\\share\\dir\\c.pdf"), "\\\\host\\share\\dir");
  EXPECT_EQ(base::baseName("\\\\host\\share\\dir\\c.pdf"), "c.pdf");
  for (const char* absolute : {"C:\\a", "\\\\host\\share", "\\\\host\\share\\a", "\\\\?\\C:\\a"}) {
    EXPECT_TRUE(base::isAbsPath(absolute)) << absolute;
  }
  EXPECT_FALSE(base::isAbsPath("C:a"));
}

}  // namespace
