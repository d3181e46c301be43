// Result names are checked against the system's limit on a path's length before anything
// is written: a name fits only when the hidden temporary file it is written through, whose
// name is longer, fits too.
#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "platform/dirs.h"

namespace {

TEST(PathLimit, ANameFitsWhenItsPathAndItsTemporaryFilesPathFit) {
  const std::string name = "report.pdf";
  // Folder and name, the separator and the terminating zero: PATH_MAX bytes at most.
  const size_t justFits = PATH_MAX - 1 - 1 - name.size();
  const struct {
    const char* what;
    size_t folderLength;
    std::vector<std::string> names;
    bool fits;
  } cases[] = {
      {"room for the name and its temporary file", PATH_MAX - 300, {name}, true},
      {"room for the name only", justFits, {name}, false},
      {"the name past the limit", justFits + 1, {name}, false},
      {"one of several past the limit", PATH_MAX - 200, {name, std::string(255, 'n')}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "/" + std::string(c.folderLength - 1, 'd');
    EXPECT_EQ(platform::namesFit(folder, c.names), c.fits);
  }
}

}  // namespace
