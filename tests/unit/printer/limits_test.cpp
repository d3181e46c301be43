// What bounds a hostile client's share of the printer: value lengths per syntax, and the
// history of finished jobs.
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

}  // namespace
