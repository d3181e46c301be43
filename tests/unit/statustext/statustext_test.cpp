/*
 * Pins the texts shown to users. These are status labels with optional block numbers, notification
 * titles and bodies, summaries of held jobs and the tray, and thousands grouping. label trims its
 * key and ignores case, while notifyTitle and notifyBody match keys only exactly. An unknown key
 * gives an empty label, the generic title, or a body that shows the detail as is. Details in final
 * bodies are cut by bytes, not characters.
 */
#include "statustext/statustext.h"

#include <gtest/gtest.h>

namespace {

using namespace statustext;

// Only a positive block number is comma-grouped; zero, negative or absent prints "#N". "completed"
// and "ok" read as final, and "held" and unknown keys give "".
TEST(Label, EveryKeyWithAndWithoutBlockNumbers) {
  const struct {
    std::string key;
    std::optional<std::int64_t> block;
    std::string want;
  } cases[] = {
      {"hashing", {}, "Hashing on device\u2026"},
      {"pending", {}, "Pending receipt"},
      {"queued", {}, "Queued offline"},
      {"provisional", {}, "Stamped, awaiting blockchain"},
      {" included ", 1234567, "Included in block #1,234,567 (not final)"},
      {"included", 0, "Included in block #N (not final)"},
      {"included", -3, "Included in block #N (not final)"},
      {"included", {}, "Included in block #N (not final)"},
      {"FINAL", {}, "Final: Substrate block #N, finalized"},
      {"completed", 1000, "Final: Substrate block #1,000, finalized"},
      {"ok", 999, "Final: Substrate block #999, finalized"},
      {"existing", {}, "Already registered"},
      {"failed", {}, "Failed \u2013 retrying"},
      {"action", {}, "Failed \u2013 action needed"},
      {"held", {}, ""},
      {"whatever", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(label(c.key, c.block), c.want) << c.key;
}

// Only exact lowercase keys match; "FINAL", " final" and unknown keys all get the generic title.
TEST(NotifyTitle, ExactKeysOnly) {
  EXPECT_EQ(notifyTitle("final"), "Final receipt ready");
  EXPECT_EQ(notifyTitle("ok"), "Final receipt ready");
  EXPECT_EQ(notifyTitle("signin"), "Sign in to finish timestamp");
  EXPECT_EQ(notifyTitle("held"), "Sign in to finish timestamp");
  EXPECT_EQ(notifyTitle("action"), "Failed \u2013 action needed");
  EXPECT_EQ(notifyTitle("FINAL"), "Quira Timestamp");
  EXPECT_EQ(notifyTitle(" final"), "Quira Timestamp");
  EXPECT_EQ(notifyTitle("nope"), "Quira Timestamp");
}

// Names are trimmed, and a blank name becomes "document". In final bodies a detail of 24 bytes is
// shown whole, while 25 bytes is cut to 20 plus an ellipsis. A whitespace-only detail still adds
// the separator, an empty one adds none, and "FINAL" takes the generic shape.
TEST(NotifyBody, ShapesPerKeyAndDetail) {
  const std::string d24(24, 'r'), d25(25, 'r');
  const struct {
    std::string key, name, detail, want;
  } cases[] = {
      {"final", "  ", "", "document"},
      {"final", " Report.pdf ", "bafy1", "Report.pdf \u00b7 receipt bafy1"},
      {"final", "R", d24, "R \u00b7 receipt " + d24},
      {"final", "R", d25, "R \u00b7 receipt " + std::string(20, 'r') + "\u2026"},
      {"held", "R", "", "R \u00b7 Pending receipt \u2014 sign in to stamp"},
      {"pending", "R", "20250301-140509-a1b2c3",
       "R \u00b7 Pending receipt \u00b7 hold 20250301-140509-a1b2c3 \u2014 sign in to stamp"},
      {"failed", "R", "", "R \u00b7 Failed \u2013 retrying"},
      {"action", "R", "boom", "R \u00b7 Failed \u2013 retrying \u00b7 boom"},
      {"other", "R", "   ", "R \u00b7 "},
      {"other", "R", "", "R"},
      {"FINAL", "R", "x", "R \u00b7 x"},
  };
  for (const auto& c : cases) EXPECT_EQ(notifyBody(c.key, c.name, c.detail), c.want) << c.key << "|" << c.detail;
}

TEST(NotifyBody, CutsByBytesNotCharacters) {
  // 30 bytes of two-byte letters: the cut falls after 20 bytes, i.e. 10 letters.
  std::string detail;
  for (int i = 0; i < 15; ++i) detail += "\u00e9";
  std::string want = "R \u00b7 receipt ";
  for (int i = 0; i < 10; ++i) want += "\u00e9";
  EXPECT_EQ(notifyBody("final", "R", detail), want + "\u2026");
}

// Held-job titles do not depend on the count; zero jobs gives the plain body. The tray text
// reflects the count and both flags, and a count of 0 reads "queue empty".
TEST(HeldJobsAndTray, Texts) {
  EXPECT_EQ(notifyHeldJobs(0),
            std::make_pair(std::string("Sign in to finish timestamp"), std::string("Pending receipt")));
  EXPECT_EQ(notifyHeldJobs(2).second, "2 job(s) \u00b7 Pending receipt \u2014 will stamp after you sign in");
  EXPECT_EQ(trayDetail(3, true, true), "Printer ready \u00b7 key saved \u00b7 3 held \u00b7 Pending receipt");
  EXPECT_EQ(trayDetail(0, false, false), "helper down \u00b7 no signing key \u00b7 queue empty");
}

// Negative numbers are not grouped. INT64_MAX groups fully, so grouping needs no arithmetic beyond
// the value's own digits.
TEST(Comma, GroupsPositiveNumbersOnly) {
  EXPECT_EQ(comma(999), "999");
  EXPECT_EQ(comma(1000), "1,000");
  EXPECT_EQ(comma(1234567), "1,234,567");
  EXPECT_EQ(comma(-5000), "-5000");
  EXPECT_EQ(comma(INT64_MAX), "9,223,372,036,854,775,807");
}

}  // namespace
