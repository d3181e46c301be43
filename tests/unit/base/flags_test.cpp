#include "base/flags.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Outcome = base::FlagSet::Outcome;

// Captures what a flag set prints.
class Captured {
 public:
  Captured() : f_(std::tmpfile()) {}
  ~Captured() { std::fclose(f_); }
  std::FILE* file() { return f_; }
  std::string text() {
    std::fflush(f_);
    std::rewind(f_);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* f_;
};

struct StampFlags {
  std::string channel, outDir;
  bool open = false;
  long long count = 0;
  base::FlagSet set;
  explicit StampFlags(std::FILE* out) : set("stamp", base::FlagSet::OnError::kReturn, out) {
    set.stringVar(&channel, "channel", "zapier", "quira | zapier");
    set.stringVar(&outDir, "out-dir", "", "output directory");
    set.boolVar(&open, "open", false, "on success, open it");
    set.int64Var(&count, "n", 0, "a count");
  }
};

TEST(Flags, OneOrTwoDashesEqualsOrNextArgument) {
  Captured c;
  StampFlags f(c.file());
  ASSERT_EQ(f.set.parse({"--channel=quira", "-out-dir", "/tmp/x", "--open", "-n", "-5", "doc.pdf", "-open"}),
            Outcome::kOk);
  EXPECT_EQ(f.channel, "quira");
  EXPECT_EQ(f.outDir, "/tmp/x");
  EXPECT_TRUE(f.open);
  EXPECT_EQ(f.count, -5);
  EXPECT_EQ(f.set.args(), (std::vector<std::string>{"doc.pdf", "-open"}));
  EXPECT_TRUE(f.set.wasSet("channel"));
  EXPECT_EQ(c.text(), "");
}

TEST(Flags, BooleanTakesNoSeparateValue) {
  Captured c;
  StampFlags f(c.file());
  ASSERT_EQ(f.set.parse({"-open", "false"}), Outcome::kOk);
  EXPECT_TRUE(f.open);
  EXPECT_EQ(f.set.args(), std::vector<std::string>{"false"});
  StampFlags g(c.file());
  ASSERT_EQ(g.set.parse({"-open=false"}), Outcome::kOk);
  EXPECT_FALSE(g.open);
}

TEST(Flags, StopsAtLoneDashAndConsumesDoubleDash) {
  Captured c;
  StampFlags f(c.file());
  ASSERT_EQ(f.set.parse({"-", "-open"}), Outcome::kOk);
  EXPECT_EQ(f.set.args(), (std::vector<std::string>{"-", "-open"}));
  StampFlags g(c.file());
  ASSERT_EQ(g.set.parse({"--", "-open"}), Outcome::kOk);
  EXPECT_FALSE(g.open);
  EXPECT_EQ(g.set.args(), std::vector<std::string>{"-open"});
}

TEST(Flags, ErrorsPrintTheMessageThenUsage) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-channel"}, "flag needs an argument: -channel"},
      {{"-open=maybe"}, "invalid boolean value \"maybe\" for -open: parse error"},
      {{"-n", "ten"}, "invalid value \"ten\" for flag -n: parse error"},
      {{"-n", "99999999999999999999"}, "invalid value \"99999999999999999999\" for flag -n: value out of range"},
  };
  for (const auto& tc : cases) {
    Captured c;
    StampFlags f(c.file());
    EXPECT_EQ(f.set.parse(tc.args), Outcome::kError) << tc.message;
    EXPECT_EQ(c.text(), tc.message + "\n" + f.set.usageText());
  }
}

TEST(Flags, HelpPrintsOnlyTheUsage) {
  for (const char* h : {"-h", "--help", "-help"}) {
    Captured c;
    StampFlags f(c.file());
    EXPECT_EQ(f.set.parse({h}), Outcome::kHelp);
    EXPECT_EQ(c.text(), f.set.usageText());
  }
}

TEST(Flags, UsageListsFlagsByNameWithTypeHelpAndNonZeroDefaults) {
  Captured c;
  StampFlags f(c.file());
  EXPECT_EQ(f.set.usageText(),
            "Usage of stamp:\n"
            "  -channel string\n"
            "    \tquira | zapier (default \"zapier\")\n"
            "  -n int\n"
            "    \ta count\n"
            "  -open\n"
            "    \ton success, open it\n"
            "  -out-dir string\n"
            "    \toutput directory\n");
  base::FlagSet shortFlag("x", base::FlagSet::OnError::kReturn, c.file());
  bool v = true;
  std::string word;
  shortFlag.boolVar(&v, "v", true, "verbose");
  shortFlag.stringVar(&word, "w", "a\"b", "a `word` to use");
  EXPECT_EQ(shortFlag.usageText(),
            "Usage of x:\n"
            "  -v\tverbose (default true)\n"
            "  -w word\n"
            "    \ta word to use (default \"a\\\"b\")\n");
}

}  // namespace
