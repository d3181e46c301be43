// The durable spool: an accepted document and its record are on disk before the printer
// answers, a printer started on the same spool hands every unfinished one to the processor
// again in arrival order, once, and a finished job leaves no record behind.
#include "printer/spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "printer_fixture.h"

namespace {

using namespace printertest;
namespace fs = std::filesystem;

// The spool's documents and records; hidden temporary files of a record being written come
// and go.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().front() != '.') names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Message printJob(const std::string& title) {
  return request(ipp::kPrintJob, {kw("job-name", title, Tag::kNameWithoutLanguage),
                                  kw("requesting-user-name", "jane", Tag::kNameWithoutLanguage),
                                  kw("document-format", "application/pdf", Tag::kMimeMediaType)});
}

// What a helper killed now would leave on the disk: its spool folder as it is, without the
// lock the system releases with it (the printer that made it still runs in this process).
std::string leftBehind(const std::string& spool, testsupport::TempDir& into) {
  const std::string copy = into.str("spool-left-behind");
  fs::copy(spool, copy, fs::copy_options::recursive);
  return copy;
}

// A printer on an existing spool folder whose processor records each document and removes
// it, as a stamp does.
struct Restarted {
  explicit Restarted(const std::string& spool) {
    server.spoolDir = spool;
    server.process = [this](const printer::ReceivedDocument& j) -> base::Error {
      std::lock_guard lock(mu);
      jobs.push_back(j);
      contents.push_back(slurp(j.path));
      fs::remove(j.path);
      return {};
    };
    EXPECT_FALSE(server.start());
  }
  size_t processed() {
    std::lock_guard lock(mu);
    return jobs.size();
  }
  std::mutex mu;
  std::vector<printer::ReceivedDocument> jobs;
  std::vector<std::string> contents;
  printer::IPPServer server;
};

TEST(IppSpool, AcceptedJobsSurviveTheHelperAndAreProcessedAgainOnceInArrivalOrder) {
  Printer crashed;
  std::atomic<bool> release{false};
  // The first job's processing never ends while the helper "runs": the helper dies there,
  // after the service answered and its receipt was kept in the record.
  crashed.behave = [&](const printer::ReceivedDocument& j) {
    EXPECT_FALSE(printer::keepReceiptInSpoolRecord(j, R"({"receipt_id": "qtr_1"})"));
    testsupport::waitUntil([&] { return release.load(); });
    return base::Error();
  };
  const std::string spool = crashed.tmp.str("spool");
  const std::vector<std::string> titles = {"First", "Second", "Third"};
  for (size_t i = 0; i < titles.size(); ++i) {
    const Message resp = crashed.call(printJob(titles[i]), "%PDF-1.4 " + titles[i]);
    ASSERT_EQ(resp.code, ipp::kStatusOK);
    // Answered: the document and its record are there.
    EXPECT_EQ(namesIn(spool).size(), 2 * (i + 1)) << testing::PrintToString(namesIn(spool));
  }
  crashed.waitProcessed(1);
  for (const std::string& name : namesIn(spool)) {
    EXPECT_EQ(fs::status(spool + "/" + name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }

  testsupport::TempDir after;
  const std::string left = leftBehind(spool, after);
  Restarted next(left);
  ASSERT_TRUE(testsupport::waitUntil([&] { return next.processed() == titles.size(); }));
  {
    std::lock_guard lock(next.mu);
    for (size_t i = 0; i < titles.size(); ++i) {
      const printer::ReceivedDocument& j = next.jobs[i];
      EXPECT_EQ(j.title, titles[i]);
      EXPECT_EQ(j.user, "jane");
      EXPECT_EQ(j.format, "application/pdf");
      EXPECT_EQ(j.source, "ipp");
      EXPECT_EQ(j.receipt, i == 0 ? R"({"receipt_id": "qtr_1"})" : "") << j.title;
      EXPECT_EQ(j.bytes, static_cast<int64_t>(next.contents[i].size()));
      EXPECT_EQ(next.contents[i], "%PDF-1.4 " + titles[i]);
      EXPECT_EQ(j.ippJobId, static_cast<int64_t>(i + 1));
    }
  }
  // Each recovered job is a job of the new printer, and ends completed.
  for (int64_t id = 1; id <= 3; ++id) {
    ASSERT_TRUE(testsupport::waitUntil([&] {
      std::lock_guard lock(next.server.mu);
      return next.server.jobs.at(id).state == printer::kJobCompleted;
    }));
  }
  EXPECT_TRUE(namesIn(left).empty()) << testing::PrintToString(namesIn(left));

  // Finished jobs are never handed on again.
  testsupport::TempDir later;
  Restarted third(leftBehind(left, later));
  {
    std::lock_guard lock(third.server.mu);
    EXPECT_TRUE(third.server.jobs.empty());
  }
  EXPECT_EQ(third.processed(), 0u);
  release = true;
}

TEST(IppSpool, AFailedJobKeepsItsDocumentButIsNotProcessedAgain) {
  Printer p;
  p.behave = [](const printer::ReceivedDocument&) { return base::Error("service unreachable"); };
  ASSERT_EQ(p.call(printJob("Kept"), "%PDF-1.4 kept").code, ipp::kStatusOK);
  p.waitFinished(1);
  const std::string spool = p.tmp.str("spool");
  ASSERT_EQ(namesIn(spool).size(), 1u);
  EXPECT_EQ(slurp(spool + "/" + namesIn(spool)[0]), "%PDF-1.4 kept");
  testsupport::TempDir after;
  const std::string left = leftBehind(spool, after);
  Restarted next(left);
  EXPECT_EQ(next.processed(), 0u);
  EXPECT_EQ(namesIn(left).size(), 1u);
}

TEST(IppSpool, ADocumentPastTheSpoolsLimitsIsRefusedAndNothingAcceptedGoes) {
  struct Case {
    const char* name;
    printer::SpoolLimits limits;
    size_t documentBytes;
    uint16_t status;
  };
  const Case cases[] = {
      {"fits", {1000, 1 << 20, 0}, 900, ipp::kStatusOK},
      {"larger than a document may be", {1000, 1 << 20, 0}, 5000, ipp::kStatusRequestEntityTooLarge},
      {"the spool is full", {1 << 20, 1500, 0}, 900, ipp::kStatusBusy},
      {"the disk is nearly full", {1 << 20, 1 << 20, int64_t{1} << 62}, 900, ipp::kStatusBusy},
  };
  for (const Case& c : cases) {
    Printer p;
    const std::string spool = p.tmp.str("spool");
    std::ofstream(spool + "/accepted-earlier.pdf") << std::string(1000, 'x');  // never deleted for room
    p.server.limits = c.limits;
    const Message resp = p.call(printJob(c.name), "%PDF-1.4 " + std::string(c.documentBytes - 9, ' '));
    EXPECT_EQ(resp.code, c.status) << c.name;
    if (c.status == ipp::kStatusOK) {
      p.waitProcessed(1);
      continue;
    }
    // Refused: the job ended aborted, its partial document went, the earlier one stays,
    // nothing was processed.
    EXPECT_EQ(text(p.jobAttributes(1).job, "job-state"), "8") << c.name;
    EXPECT_EQ(namesIn(spool), std::vector<std::string>{"accepted-earlier.pdf"}) << c.name;
    std::lock_guard lock(p.mu);
    EXPECT_TRUE(p.jobs.empty()) << c.name;
  }
}

TEST(IppSpool, RecordsThatNameNoDocumentOfTheSpoolAreDropped) {
  testsupport::TempDir tmp;
  const std::string spool = tmp.str("spool");
  fs::create_directories(spool);
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(spool + "/" + name) << text; };
  write("outside.pdf", "%PDF-1.4 outside");
  write("bad.pdf", "%PDF-1.4 bad");
  write("gone.pdf.job.json", R"({"document": "gone.pdf", "title": "Gone"})");
  write("bad.pdf.job.json", "{not json");
  write("up.pdf.job.json", R"({"document": "../outside.pdf", "title": "Up"})");
  write("abs.pdf.job.json", R"({"document": ")" + spool + R"(/outside.pdf", "title": "Abs"})");
  write("late.pdf", "%PDF-1.4 late");
  write("early.pdf", "%PDF-1.4 early");
  write("late.pdf.job.json", R"({"document": "late.pdf", "title": "Late", "received": 2000})");
  write("early.pdf.job.json", R"({"document": "early.pdf", "title": "Early", "received": 1000})");
  write(".cut.pdf.job.json.x1Y2.tmp", R"({"document": "cut.pdf",)");  // a record write a crash cut short
  write("claimed.pdf", "");  // a name claimed for a document that never moved in
  write("claimed.pdf.job.json", R"({"document": "claimed.pdf", "title": "Claimed"})");
  Restarted next(spool);
  ASSERT_TRUE(testsupport::waitUntil([&] { return next.processed() == 2; }));
  {
    std::lock_guard lock(next.mu);
    EXPECT_EQ(next.jobs[0].title, "Early");
    EXPECT_EQ(next.jobs[1].title, "Late");
  }
  // The records, the cut write and the empty claim went; the documents nothing could name
  // stay where they are.
  EXPECT_EQ(namesIn(spool), (std::vector<std::string>{"bad.pdf", "outside.pdf"}));
  EXPECT_FALSE(fs::exists(spool + "/.cut.pdf.job.json.x1Y2.tmp"));
}

}  // namespace
