/*
 * Exercises the flag parser through a FlagSet set to return on error, with its output sent to a
 * temporary file so each test reads back exactly what was printed. StampFlags binds string, bool
 * and int64 variables to one set. parse fills them, collects operands into args() and reports kOk,
 * kError or kHelp. describe() sets the usage header and the most operands allowed. hide() drops a
 * flag from usageText while parse still accepts it.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Outcome = base::FlagSet::Outcome;

// Captures what a flag set prints.
class Captured {
 public:
  // std::tmpfile gives an anonymous file that is removed when the destructor closes it.
  Captured() : f_(std::tmpfile()) {}
  ~Captured() { std::fclose(f_); }
  std::FILE* file() { return f_; }
  // Flushes pending writes and rewinds before reading, otherwise output the flag set still holds
  // in the buffer would be missed; the loop ends when fread returns 0.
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
  // kReturn makes parse report failures as an Outcome instead of ending the program, and `out`
  // receives both error lines and usage text.
  explicit StampFlags(std::FILE* out) : set("stamp", base::FlagSet::OnError::kReturn, out) {
    set.stringVar(&channel, "channel", "zapier", "quira | zapier");
    set.stringVar(&outDir, "out-dir", "", "output directory");
    set.boolVar(&open, "open", false, "on success, open it");
    set.int64Var(&count, "n", 0, "a count");
  }
};

// Flags may come before, between or after operands, with one or two dashes, and with the value
// after = or as the next argument; -5 is taken as the value of -n, not as a flag.
TEST(Flags, FlagsAndOperandsInAnyOrder) {
  Captured c;
  StampFlags f(c.file());
  ASSERT_EQ(f.set.parse({"a.pdf", "--channel=quira", "-out-dir", "/tmp/x", "b.pdf", "--open", "-n", "-5"}),
            Outcome::kOk);
  EXPECT_EQ(f.channel, "quira");
  EXPECT_EQ(f.outDir, "/tmp/x");
  EXPECT_TRUE(f.open);
  EXPECT_EQ(f.count, -5);
  EXPECT_EQ(f.set.args(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_TRUE(f.set.wasSet("channel"));
  EXPECT_EQ(c.text(), "");
}

// A bare boolean flag is set true and never consumes the next word, so "false" stays an operand;
// only the = form can set it false.
TEST(Flags, BooleanTakesNoSeparateValue) {
  Captured c;
  StampFlags f(c.file());
  ASSERT_EQ(f.set.parse({"-open", "false"}), Outcome::kOk);
  EXPECT_TRUE(f.open);
  EXPECT_EQ(f.set.args(), std::vector<std::string>{"false"});
  StampFlags g(c.file());
  ASSERT_EQ(g.set.parse({"--open=false"}), Outcome::kOk);
  EXPECT_FALSE(g.open);
}

// A lone "-" is an operand, and the first "--" ends flag parsing. Everything after it, including a
// second "--" and "--help", is kept as an operand, and -n stays 0.
TEST(Flags, DoubleDashEndsTheFlagsAndALoneDashIsAnOperand) {
  Captured c;
  StampFlags f(c.file());
  ASSERT_EQ(f.set.parse({"-", "--open", "--", "-n", "--", "--help"}), Outcome::kOk);
  EXPECT_TRUE(f.open);
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.set.args(), (std::vector<std::string>{"-", "-n", "--", "--help"}));
  EXPECT_EQ(c.text(), "");
}

TEST(Flags, EachErrorIsOneLineNamingTheArgument) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-x"}, "unknown flag -x"},
      {{"doc.pdf", "--outdir=o"}, "unknown flag --outdir"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"doc.pdf", "--channel"}, "flag --channel needs a value"},
      {{"-open=maybe"}, "invalid boolean value \"maybe\" for --open"},
      {{"-n", "ten"}, "invalid value \"ten\" for flag -n: parse error"},
      {{"-n", "99999999999999999999"}, "invalid value \"99999999999999999999\" for flag -n: value out of range"},
      {{"a.pdf", "b.pdf", "c.pdf"}, "unexpected argument \"c.pdf\""},
      {{"a.pdf", "--", "b.pdf", "-x"}, "unexpected argument \"-x\""},
  };
  for (const auto& tc : cases) {
    Captured c;
    StampFlags f(c.file());
    // Allows at most two operands, so three fail. Every error is prefixed with the set's name and
    // ends with a pointer to --help.
    f.set.describe("Usage: stamp <a> [<b>]\n", 2);
    EXPECT_EQ(f.set.parse(tc.args), Outcome::kError) << tc.message;
    EXPECT_EQ(c.text(), "stamp: " + tc.message + " (see stamp --help)\n");
  }
}

// Any of -h, -help or --help before "--" stops parsing with kHelp and writes exactly usageText(),
// with no error line.
TEST(Flags, HelpAnywhereBeforeDoubleDashPrintsOnlyTheUsage) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"-help"}, {"doc.pdf", "--open", "--help"}}) {
    Captured c;
    StampFlags f(c.file());
    EXPECT_EQ(f.set.parse(args), Outcome::kHelp) << args.back();
    EXPECT_EQ(c.text(), f.set.usageText());
  }
}

// The default listing sorts flags by name and shows a type word for non-boolean flags. It adds
// "(default ...)" only for non-zero defaults, with strings quoted and escaped.
TEST(Flags, UsageListsVisibleFlagsAsTypedWithTypeHelpAndNonZeroDefaults) {
  Captured c;
  StampFlags f(c.file());
  // Hidden: n drops out of the listing below but parse still sets it.
  f.set.hide("n");
  EXPECT_EQ(f.set.usageText(),
            "Usage of stamp:\n"
            "  --channel string\n"
            "    \tquira | zapier (default \"zapier\")\n"
            "  --open\n"
            "    \ton success, open it\n"
            "  --out-dir string\n"
            "    \toutput directory\n");
  f.set.describe("Usage: stamp <file>\n", 1);
  EXPECT_EQ(f.set.usageText().rfind("Usage: stamp <file>\n\nFlags:\n  --channel string\n", 0), 0u);
  EXPECT_EQ(f.set.parse({"-n", "3"}), Outcome::kOk);  // hidden, still accepted
  EXPECT_EQ(f.count, 3);

  base::FlagSet shortFlag("x", base::FlagSet::OnError::kReturn, c.file());
  bool v = true;
  std::string word;
  shortFlag.boolVar(&v, "v", true, "verbose");
  // Backquoted text in the help supplies the type word "word", and the backquotes are removed from
  // the printed help.
  shortFlag.stringVar(&word, "w", "a\"b", "a `word` to use");
  // -v is a one-letter flag with no type word, so its help fits on the same line after a tab; -w
  // has a type word, so its help moves to the next line.
  EXPECT_EQ(shortFlag.usageText(),
            "Usage of x:\n"
            "  -v\tverbose (default true)\n"
            "  -w word\n"
            "    \ta word to use (default \"a\\\"b\")\n");
  // With a description, no flags and zero operands, the usage is the description alone, without a
  // Flags section.
  base::FlagSet none("y", base::FlagSet::OnError::kReturn, c.file());
  none.describe("Usage: y\n", 0);
  EXPECT_EQ(none.usageText(), "Usage: y\n");
}

}  // namespace
