/*
 * Tests librarySymbol, which looks up a function in a shared library by file name, and boundOnce,
 * which runs a binder once and keeps its result, success or failure, for later calls.
 */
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
  // The load error begins with the file name and is followed by the loader's own reason, so only
  // the prefix is matched.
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

#define DZ_TEST_ZLIB_FUNCTIONS(X) X(zlibVersion)

struct Zlib {
  DZ_TEST_ZLIB_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// Counts binder runs, so a kept result can be told apart from a second binding.
int bindings = 0;

base::Result<Zlib> bindZlib() {
  ++bindings;
  Zlib zlib;
  DZ_LIBRARY_BIND_ALL(zlib, DZ_TEST_ZLIB_FUNCTIONS, DZ_LIBRARY_ZLIB);
  return zlib;
}

// A binder that always fails, to show that a failure is kept as well.
struct Refused {};
base::Result<Refused> refuse() {
  ++bindings;
  return base::Error("cannot load it");
}

// What a bound pointer calls is the library's own function, bound once however often asked;
// a binding that failed stays failed with its reason, not tried again.
TEST(LibrarySymbol, ALibraryIsBoundOnceAndItsFunctionsAreItsOwn) {
  bindings = 0;
  auto first = platform::boundOnce(bindZlib);
  ASSERT_TRUE(first) << first.error().message();
  // The bound pointer returns the same version string as the directly linked zlibVersion.
  EXPECT_STREQ((*first)->zlibVersion(), ::zlibVersion());
  auto again = platform::boundOnce(bindZlib);
  ASSERT_TRUE(again);
  // Both calls yield the same stored pointer.
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(bindings, 1);

  for (int i = 0; i < 2; ++i) {
    auto refused = platform::boundOnce(refuse);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot load it");
  }
  // Two runs: one zlib binding and one refusal, although refuse was asked for twice.
  EXPECT_EQ(bindings, 2);
}

}  // namespace
