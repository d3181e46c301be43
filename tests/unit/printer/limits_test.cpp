// What bounds a hostile client's share of the printer: value lengths per syntax, the
// history of finished jobs, and the jobs that wait for a document that never comes.
#include <gtest/gtest.h>

#include "printer_fixture.h"

namespace {

using namespace printertest;

TEST(IppLimits, ValuesLongerThanTheirSyntaxAllowsAreRefusedAndNamed) {
  Printer p;
  const struct {
    Attribute attr;
    bool refused;
  } cases[] = {
      {kw("job-name", std::string(255, 'n'), Tag::kNameWithoutLanguage), false},
      {kw("job-name", std::string(256, 'n'), Tag::kNameWithoutLanguage), true},
      {kw("requesting-user-name", std::string(65000, 'u'), Tag::kNameWithoutLanguage), true},
      {{"job-name", Value{Tag::kNameWithLanguage, ipp::TextWithLang{"en", std::string(256, 'n')}}}, true},
      {kw("document-format", "application/" + std::string(243, 'x'), Tag::kMimeMediaType), false},
      {kw("document-format", "application/" + std::string(244, 'x'), Tag::kMimeMediaType), true},
      {kw("which-jobs", std::string(256, 'k')), true},
      {kw("job-message-from-operator", std::string(1023, 't'), Tag::kTextWithoutLanguage), false},
      {kw("job-message-from-operator", std::string(1024, 't'), Tag::kTextWithoutLanguage), true},
  };
  size_t created = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attr.name + " of " + std::to_string(c.attr.values[0].text().size()) + " bytes");
    const Message resp = p.call(request(ipp::kCreateJob, {c.attr}));
    if (!c.refused) {
      EXPECT_NE(resp.code, ipp::kStatusRequestValueTooLong);
      created += resp.code == ipp::kStatusOK ? 1 : 0;
      continue;
    }
    EXPECT_EQ(resp.code, ipp::kStatusRequestValueTooLong);
    ASSERT_EQ(resp.groups.size(), 2u);
    EXPECT_EQ(resp.groups[1].tag, Tag::kUnsupported);
    ASSERT_EQ(resp.groups[1].attrs.size(), 1u);
    EXPECT_EQ(resp.groups[1].attrs[0].name, c.attr.name);
  }
  std::lock_guard lock(p.server.mu);
  EXPECT_EQ(p.server.jobs.size(), created) << "a refused request created a job";
}

TEST(IppLimits, TheHistoryKeepsTheLastHundredFinishedJobs) {
  Printer p;
  const int total = static_cast<int>(printer::kFinishedJobsKept) + 5;
  for (int i = 0; i < total; ++i) ASSERT_EQ(p.call(request(ipp::kPrintJob), "%PDF-1.4").code, ipp::kStatusOK);
  p.waitFinished(total);
  const Message completed = p.call(request(ipp::kGetJobs, {kw("which-jobs", "completed")}));
  ASSERT_EQ(completed.groups.size(), printer::kFinishedJobsKept + 1);  // the operation group, then the jobs
  EXPECT_EQ(text(completed.groups[1].attrs, "job-id"), "6");
  EXPECT_EQ(p.jobAttributes(5).code, ipp::kStatusNotFound);
  EXPECT_EQ(text(p.jobAttributes(6).job, "job-state"), "9");
}

int32_t jobIdOf(const Message& resp) { return std::stoi(text(resp.job, "job-id")); }

Message sendDocument(Printer& p, int32_t id, const std::string& doc) {
  return p.call(request(ipp::kSendDocument, {{"job-id", Value::integer(id)}, {"last-document", Value::boolean(true)}}),
                doc);
}

// A job made by Create-Job whose document does not come in time is aborted, and takes no
// document after; nor does a job its user canceled (it would be stamped after all).
TEST(IppLimits, AJobWhoseDocumentDoesNotComeInTimeIsAbortedAndTakesNoneAfter) {
  Printer p;
  EXPECT_EQ(text(p.call(request(ipp::kGetPrinterAttributes)).groups[1].attrs, "multiple-operation-time-out"), "120");
  p.server.jobLimits.documentWait = std::chrono::milliseconds(0);
  const int32_t late = jobIdOf(p.call(request(ipp::kCreateJob)));
  const int32_t next = jobIdOf(p.call(request(ipp::kCreateJob)));  // the next job looks at the waiting ones
  const auto aborted = p.jobAttributes(late).job;
  EXPECT_EQ(text(aborted, "job-state"), "8");
  EXPECT_EQ(text(aborted, "job-state-message"), "no document came within 0 s");
  EXPECT_EQ(sendDocument(p, late, "%PDF-1.4").code, ipp::kStatusNotPossible);

  p.server.jobLimits.documentWait = std::chrono::hours(1);
  const int32_t canceled = jobIdOf(p.call(request(ipp::kCreateJob)));
  ASSERT_EQ(p.call(request(ipp::kCancelJob, {{"job-id", Value::integer(canceled)}})).code, ipp::kStatusOK);
  EXPECT_EQ(sendDocument(p, canceled, "%PDF-1.4").code, ipp::kStatusNotPossible);

  // The job that did wait in time gets its document and is stamped; nothing else was.
  EXPECT_EQ(sendDocument(p, next, "%PDF-1.4").code, ipp::kStatusOK);
  p.waitProcessed(1);
  EXPECT_EQ(text(p.waitFinished(next), "job-state"), "9");
  std::lock_guard lock(p.mu);
  EXPECT_EQ(p.jobs.size(), 1u);
}

// Past the cap of jobs waiting for their document, Create-Job is answered busy (a client
// retries) and makes nothing; a job whose document came makes room again.
TEST(IppLimits, OnlySoManyJobsWaitForTheirDocument) {
  Printer p;
  p.server.jobLimits.waiting = 3;
  std::vector<int32_t> waiting;
  for (int i = 0; i < 3; ++i) {
    const Message resp = p.call(request(ipp::kCreateJob));
    ASSERT_EQ(resp.code, ipp::kStatusOK);
    waiting.push_back(jobIdOf(resp));
  }
  const Message refused = p.call(request(ipp::kCreateJob));
  EXPECT_EQ(refused.code, ipp::kStatusBusy);
  EXPECT_EQ(text(refused.operation, "status-message"), "too many jobs wait for their document; try again later");
  EXPECT_EQ(p.call(request(ipp::kPrintJob), "%PDF-1.4").code, ipp::kStatusOK);  // brings its document
  ASSERT_EQ(sendDocument(p, waiting[0], "%PDF-1.4").code, ipp::kStatusOK);
  EXPECT_EQ(p.call(request(ipp::kCreateJob)).code, ipp::kStatusOK);
  std::lock_guard lock(p.server.mu);
  EXPECT_EQ(p.server.jobs.size(), 5u);
}

}  // namespace
