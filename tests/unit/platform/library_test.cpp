#include "platform/library.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <string>

namespace {

TEST(LibrarySymbol, FindsAFunctionAndNamesWhatIsMissing) {
  struct Case {
    const char* file;
    const char* symbol;
    const char* error;  // null: found
  };
  const Case cases[] = {
      {DZ_LIBRARY_ZLIB, "compress2", nullptr},
      {DZ_LIBRARY_ZLIB, "noSuchFunction", "it has no noSuchFunction"},
      {"libdezoz-no-such-library.so.1", "compress2", "cannot load libdezoz-no-such-library.so.1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.symbol);
    for (int again = 0; again < 2; ++again) {  // the answer of the first opening is kept
      auto address = platform::librarySymbol(c.file, c.symbol);
      if (!c.error) {
        ASSERT_TRUE(address) << address.error().message();
        EXPECT_NE(*address, nullptr);
      } else {
        ASSERT_FALSE(address);
        EXPECT_NE(address.error().message().find(c.error), std::string::npos) << address.error().message();
      }
    }
  }
}

// What a bound pointer calls is the library's own function.
TEST(LibrarySymbol, ABoundFunctionIsTheLibrarys) {
  struct Zlib {
    DZ_LIBRARY_FIELD(zlibVersion)
  };
  const auto bind = []() -> base::Result<Zlib> {
    Zlib zlib;
    DZ_LIBRARY_BIND(zlib, DZ_LIBRARY_ZLIB, zlibVersion)
    return zlib;
  };
  auto zlib = bind();
  ASSERT_TRUE(zlib) << zlib.error().message();
  EXPECT_STREQ(zlib->zlibVersion(), ::zlibVersion());
}

}  // namespace
