// The batch engine with a scripted stamp of one document: order, tallies, the bound on
// documents in progress, progress counts and the rule for documents stamped before.
#include "stamping/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "hash/hash.h"
#include "support/scoped_env.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using stamping::DocumentEnd;
using stamping::DocumentOutcome;

// A scripted stamp: the document's name says how it ends; its digest progress is reported
// in two steps of 5 bytes, and it counts the documents in progress at once. Each waits
// until `together` documents were in progress at once, so the bound is reached.
struct ScriptedStamp {
  // together defaults to 1, so a lone document never waits on others.
  explicit ScriptedStamp(int together = 1) : together(together) {}
  const int together;
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
  std::atomic<int> calls{0};

  // Each call raises inFlight, lifts maxInFlight, reports 5 then 10 of 10 bytes, and waits until
  // maxInFlight has reached together before dropping inFlight. With together = 3, no document ends
  // until three overlapped, so maxInFlight ending at exactly 3 shows the bound was both reached
  // and kept. The name picks the end: "fail" fails, "held" is held, anything else is stamped.
  DocumentOutcome operator()(const std::string& path, const job::HashProgress& onHash) {
    ++calls;
    const int now = ++inFlight;
    // compare_exchange_weak reloads seen when it fails, so the loop retries until maxInFlight is
    // at least now.
    for (int seen = maxInFlight; now > seen && !maxInFlight.compare_exchange_weak(seen, now);) {
    }
    onHash(5, 10);
    onHash(10, 10);
    EXPECT_TRUE(testsupport::waitUntil([&] { return maxInFlight >= together; }));
    --inFlight;
    if (path.find("fail") != std::string::npos) return {"", DocumentEnd::kFailed, "failed: scripted"};
    if (path.find("held") != std::string::npos) return {"", DocumentEnd::kHeld, "held"};
    return {"", DocumentEnd::kStamped, "stamped"};
  }
};

// There are twelve documents: index 4 fails and index 7 is held, with three workers. Outcomes must
// come back in input order even though stamping overlaps. The progress callback takes a mutex so
// its checks and the copy into last do not race.
TEST(StampingBatch, HandsOutcomesBackInOrderTalliesThemAndBoundsTheDocumentsInProgress) {
  std::vector<std::string> docs;
  for (int i = 0; i < 12; ++i) docs.push_back("doc" + std::to_string(i) + (i == 4 ? "fail" : i == 7 ? "held" : ""));
  ScriptedStamp stamp(3);
  std::vector<std::string> order;
  std::mutex mu;
  stamping::BatchProgress last;
  stamping::BatchOptions options;
  options.workers = 3;
  const auto counts = stamping::runBatch(
      docs, options, std::ref(stamp), [&](const DocumentOutcome& out) { order.push_back(out.path); },
      [&](const stamping::BatchProgress& p) {
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_LE(p.waiting, 3u);
        EXPECT_LE(p.done, p.total);
        last = p;
      });
  EXPECT_EQ(order, docs);
  EXPECT_EQ(counts.stamped, 10u);
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(counts.held, 1u);
  // One failure makes the exit code 1. hashedBytes is 12 documents times their final 10 bytes,
  // which is 120.
  EXPECT_EQ(counts.exitCode(), 1);
  EXPECT_EQ(stamp.maxInFlight, 3);
  EXPECT_EQ(last.done, 12u);
  EXPECT_EQ(last.total, 12u);
  EXPECT_EQ(last.hashedBytes, 120);
  EXPECT_EQ(last.waiting, 0u);
}

// Empty options and callbacks are accepted, and a held document still leaves the exit code at 0.
TEST(StampingBatch, HeldDocumentsDoNotFailTheBatch) {
  ScriptedStamp stamp;
  const auto counts = stamping::runBatch({"a-held", "b"}, {}, std::ref(stamp), {}, {});
  EXPECT_EQ(counts.held, 1u);
  EXPECT_EQ(counts.exitCode(), 0);
}

// doc and copy hold identical bytes, so the copy shares the document's digest and size.
class StampedBefore : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = write("doc.pdf", "%PDF-1.4 the document");
    copy = write("copy.pdf", "%PDF-1.4 the document");
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }

  testsupport::TempDir tmp;
  const fs::path dir = tmp.path();
  std::string doc, copy;
};

// A record counts only when both its digest and its size equal the document's and its copy path
// exists. Every record is looked at, so a match in second place is found. Each case names the
// condition it breaks.
TEST_F(StampedBefore, OnlyARecordOfTheSameDigestWhoseCopyExistsCounts) {
  const std::string sha = *hash::fileSha256(doc);
  const long long size = static_cast<long long>(fs::file_size(doc));
  const std::string otherSha(64, 'a');
  const struct {
    const char* name;
    std::vector<stamping::StampedCopy> records;
    bool found;
  } cases[] = {
      {"same digest, copy present", {{sha, size, copy, "r1"}}, true},
      {"same digest, copy gone", {{sha, size, (dir / "gone.pdf").string(), "r1"}}, false},
      {"same length, other digest", {{otherSha, size, copy, "r1"}}, false},
      {"other length", {{sha, size + 1, copy, "r1"}}, false},
      {"second record matches", {{otherSha, size, copy, "r1"}, {sha, size, copy, "r2"}}, true},
      {"no records", {}, false},
  };
  for (const auto& c : cases) {
    const stamping::StampedCopy* found = stamping::findStampedBefore(doc, c.records);
    EXPECT_EQ(found != nullptr, c.found) << c.name;
  }
  // A document that does not exist matches nothing, even against a record that would otherwise
  // fit.
  EXPECT_EQ(stamping::findStampedBefore((dir / "missing.pdf").string(), {{sha, size, copy, "r1"}}), nullptr);
}

// With a matching record and again false, doc is skipped: the stamp runs once, for new.pdf, and
// outs[0] names the copy and receipt. With again true both are stamped. A fresh ScriptedStamp per
// pass keeps calls per run, and skipping never changes the exit code.
TEST_F(StampedBefore, IsSkippedUnlessAskedAgain) {
  const std::string sha = *hash::fileSha256(doc);
  stamping::BatchOptions options;
  options.stampedBefore = {{sha, static_cast<long long>(fs::file_size(doc)), copy, "qtr_1"}};
  for (bool again : {false, true}) {
    options.again = again;
    ScriptedStamp stamp;
    std::vector<DocumentOutcome> outs;
    const auto counts = stamping::runBatch({doc, write("new.pdf", "%PDF-1.4 another")}, options, std::ref(stamp),
                                           [&](const DocumentOutcome& out) { outs.push_back(out); }, {});
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(counts.skipped, again ? 0u : 1u);
    EXPECT_EQ(stamp.calls, again ? 2 : 1);
    if (!again) EXPECT_EQ(outs[0].text, "already stamped: " + copy + " (receipt qtr_1)");
    EXPECT_EQ(counts.exitCode(), 0);
  }
}

}  // namespace
