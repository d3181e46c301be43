/*
 * Unit tests for the IPP printer server: how requests are validated and answered, how print jobs
 * are spooled, queued, processed and listed, what Get-Printer-Attributes returns, whether libcups
 * decodes every response the same way, and how plain HTTP requests are routed. Each test builds a
 * Printer fixture and sends messages through call, which also takes the document body and a Host
 * value. Tests read results from response groups, from waitFinished or jobAttributes, and from the
 * recorded jobs and contents, which are read only under mu. Setting behave replaces document
 * processing, so a test can stall the worker behind a held mutex or make it fail.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "base/version.h"
#include "cups_oracle.h"
#include "platform/dirs.h"
#include "printer/printer_attrs.h"
#include "printer_fixture.h"
#include "vlog/vlog.h"

namespace {

using namespace printertest;
using printer::ipp::Attributes;

// A small PDF used as the document body; its length is checked against the byte count recorded for
// a job.
const std::string kPDF = "%PDF-1.7\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

// Read from the operation group; cases below expect "<absent>" where the response carries no
// status-message.
std::string statusMessage(const Message& m) { return text(m.operation, "status-message"); }

// Failing cases each break one check while passing those before it, so the expected status shows
// which check runs first; every answer, failing or not, still echoes the request id and starts
// with charset then natural-language.
TEST(IppDispatch, ValidatesInOrderAndAnswersEachFailure) {
  Printer p;
  struct Case {
    const char* what;
    Message req;
    uint16_t status;
    std::string message;
  };
  Message noId = request(ipp::kGetPrinterAttributes, {}, 0);
  Message onlyCharset = request(ipp::kGetPrinterAttributes);
  // Keeping only the first operation attribute leaves attributes-charset and drops the language
  // and printer-uri.
  onlyCharset.operation.resize(1);
  Message emptyLang = request(ipp::kGetPrinterAttributes);
  // Index 1 is attributes-natural-language; an empty value is treated as missing.
  emptyLang.operation[1].values[0] = Value::string(Tag::kNaturalLanguage, "");
  Message noURI = request(ipp::kGetPrinterAttributes);
  // The last operation attribute is printer-uri.
  noURI.operation.pop_back();
  Message jobURIOnly = noURI;
  jobURIOnly.code = ipp::kGetJobAttributes;
  // A job-uri plus job-id passes the target check without printer-uri, so validation succeeds and
  // the lookup of job 1 on a fresh printer answers not-found.
  jobURIOnly.operation.push_back(kw("job-uri", "ipp://h/ipp/print/1", Tag::kUri));
  jobURIOnly.operation.push_back({"job-id", Value::integer(1)});
  const Case cases[] = {
      {"request id 0", noId, ipp::kStatusBadRequest, "request-id must be non-zero"},
      {"only charset", onlyCharset, ipp::kStatusBadRequest, "missing attributes-charset / attributes-natural-language"},
      {"empty language", emptyLang, ipp::kStatusBadRequest, "missing attributes-charset / attributes-natural-language"},
      {"no printer-uri", noURI, ipp::kStatusBadRequest, "missing printer-uri"},
      {"job-uri is enough", jobURIOnly, ipp::kStatusNotFound, "no such job"},
      {"Print-URI", request(ipp::kPrintUri), ipp::kStatusOperationNotSupported, "operation not supported"},
      {"Cancel-Job of an unknown id", request(ipp::kCancelJob, {{"job-id", Value::integer(999)}}), ipp::kStatusOK,
       "<absent>"},
      {"Close-Job", request(ipp::kCloseJob), ipp::kStatusOK, "<absent>"},
      {"Cancel-My-Jobs", request(ipp::kCancelMyJobs), ipp::kStatusOK, "<absent>"},
      {"Identify-Printer", request(ipp::kIdentifyPrinter), ipp::kStatusOK, "<absent>"},
  };
  for (const Case& c : cases) {
    const Message resp = p.call(c.req);
    EXPECT_EQ(resp.code, c.status) << c.what;
    EXPECT_EQ(statusMessage(resp), c.message) << c.what;
    EXPECT_EQ(resp.requestId, c.req.requestId) << c.what;
    EXPECT_EQ(text(resp.operation, "attributes-charset"), "utf-8");
    // Position 1 is checked by name, as the order charset then language is part of the rule.
    EXPECT_EQ(resp.operation[1].name, "attributes-natural-language");
  }
  // The response carries the request's version: a 1.1 request is answered as 1.1.
  Message v11 = request(ipp::kGetPrinterAttributes);
  v11.versionMajor = 1;
  v11.versionMinor = 1;
  const Message r11 = p.call(v11);
  EXPECT_EQ(r11.versionMajor, 1);
  EXPECT_EQ(r11.versionMinor, 1);
}

TEST(IppDispatch, ChecksTheDocumentFormatOnlyForPrintAndValidate) {
  Printer p;
  struct Case {
    uint16_t op;
    const char* format;
    uint16_t status;
  };
  // Only Validate-Job and Print-Job check the format. The comparison ignores case, octet-stream
  // and an empty format pass, and Create-Job accepts image/urf although it is not in the default
  // list.
  const Case cases[] = {
      {ipp::kValidateJob, "image/urf", ipp::kStatusFormatNotSupported},
      {ipp::kValidateJob, "APPLICATION/PDF", ipp::kStatusOK},
      {ipp::kValidateJob, "application/octet-stream", ipp::kStatusOK},
      {ipp::kValidateJob, "image/pwg-raster", ipp::kStatusOK},
      {ipp::kValidateJob, "", ipp::kStatusOK},
      {ipp::kCreateJob, "image/urf", ipp::kStatusOK},
  };
  for (const Case& c : cases) {
    const Message resp = p.call(request(c.op, {kw("document-format", c.format, Tag::kMimeMediaType)}));
    EXPECT_EQ(resp.code, c.status) << c.format;
  }
  // A refused Print-Job still carries a body, yet creates no job.
  const Message refused =
      p.call(request(ipp::kPrintJob, {kw("document-format", "image/urf", Tag::kMimeMediaType)}), kPDF);
  EXPECT_EQ(refused.code, ipp::kStatusFormatNotSupported);
  EXPECT_EQ(statusMessage(refused), "document-format not supported: image/urf");
  // Only the Create-Job above made a job; the refused Print-Job did not.
  const Message jobs = p.call(request(ipp::kGetJobs));
  // Get-Jobs puts each listed job in its own job group, so counting those groups counts jobs.
  EXPECT_EQ(std::count_if(jobs.groups.begin(), jobs.groups.end(), [](const auto& g) { return g.tag == Tag::kJob; }), 1);
}

// QUIRA_IPP_FORMATS is split on commas with whitespace trimmed and empty entries dropped; when
// nothing remains, the default pdf and pwg-raster list applies. A Printer given an explicit list
// ignores the variable.
TEST(IppDispatch, FormatListComesFromTheEnvironmentOnlyWhenLeftEmpty) {
  testsupport::ScopedEnv env;
  env.set("QUIRA_IPP_FORMATS", "  application/pdf, image/urf  ");
  EXPECT_EQ(printer::defaultFormats(), (std::vector<std::string>{"application/pdf", "image/urf"}));
  Printer fromEnv;
  EXPECT_EQ(fromEnv.server.formats, (std::vector<std::string>{"application/pdf", "image/urf"}));
  Printer explicitList({"image/pwg-raster"});
  EXPECT_EQ(explicitList.server.formats, (std::vector<std::string>{"image/pwg-raster"}));
  env.set("QUIRA_IPP_FORMATS", ",image/urf,, ,");  // empty entries are no formats
  EXPECT_EQ(printer::defaultFormats(), (std::vector<std::string>{"image/urf"}));
  for (const char* nothing : {" ", ", ,"}) {
    env.set("QUIRA_IPP_FORMATS", nothing);
    EXPECT_EQ(printer::defaultFormats(), (std::vector<std::string>{"application/pdf", "image/pwg-raster"}));
  }
}

TEST(IppJobs, PrintJobSpoolsQueuesAndCompletes) {
  Printer p;
  const Message resp = p.call(request(ipp::kPrintJob, {kw("job-name", "Quarterly report", Tag::kNameWithoutLanguage),
                                                       kw("requesting-user-name", "jane", Tag::kNameWithoutLanguage),
                                                       kw("document-format", "application/pdf", Tag::kMimeMediaType)}),
                              kPDF, "localhost:8631");
  ASSERT_EQ(resp.code, ipp::kStatusOK) << statusMessage(resp);
  EXPECT_EQ(text(resp.job, "job-id"), "1");
  EXPECT_EQ(text(resp.job, "job-uri"), "ipp://localhost:8631/ipp/print/1");
  EXPECT_EQ(text(resp.job, "job-printer-uri"), "ipp://localhost:8631/ipp/print");
  const Attributes done = p.waitFinished(1);
  // IPP job-state 9 is completed; 8 aborted, 7 canceled and 3 pending are used further down.
  EXPECT_EQ(text(done, "job-state"), "9");
  EXPECT_EQ(text(done, "job-state-reasons"), "job-completed-successfully");
  EXPECT_EQ(text(done, "job-state-message"), "timestamped");
  EXPECT_EQ(text(done, "job-originating-user-name"), "jane");
  EXPECT_EQ(text(done, "time-at-creation"), "1");
  EXPECT_EQ(text(done, "time-at-completed"), "1");
  std::vector<std::string> names;
  for (const auto& a : done) names.push_back(a.name);
  // The finished job's attributes come in this fixed order.
  EXPECT_EQ(names,
            (std::vector<std::string>{"job-id", "job-uri", "job-printer-uri", "job-name", "job-originating-user-name",
                                      "job-state", "job-state-reasons", "job-state-message", "time-at-creation",
                                      "time-at-completed", "job-impressions-completed"}));
  // mu guards jobs and contents, which the worker fills.
  std::lock_guard lock(p.mu);
  ASSERT_EQ(p.jobs.size(), 1u);
  const printer::ReceivedDocument& j = p.jobs[0];
  EXPECT_EQ(j.ippJobId, 1);
  EXPECT_EQ(j.source, "ipp");
  EXPECT_EQ(j.title, "Quarterly report");
  EXPECT_EQ(j.user, "jane");
  EXPECT_EQ(j.format, "application/pdf");
  EXPECT_EQ(j.bytes, static_cast<int64_t>(kPDF.size()));
  EXPECT_EQ(p.contents[0], kPDF);
  // Ids have the form J, eight digits, dash, six digits, -ipp-, number; the spool file is that id
  // plus an extension taken from the format.
  EXPECT_TRUE(std::regex_match(j.id, std::regex(R"(J\d{8}-\d{6}-ipp-\d+)"))) << j.id;
  EXPECT_EQ(j.path, p.tmp.str("spool/" + j.id + ".pdf"));
  // The spool directory is owner-only rwx and the spooled file owner read/write, with no group or
  // other bits.
  EXPECT_EQ(std::filesystem::status(p.tmp.str("spool")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(j.path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A blank job-name gives way to document-name, then to "document"; a missing user becomes
// anonymous; no format or octet-stream gives application/octet-stream and .bin, while pwg-raster
// and postscript get .pwg and .ps.
TEST(IppJobs, NamesUsersAndSpoolExtensions) {
  Printer p;
  struct Case {
    std::vector<Attribute> attrs;
    std::string name, user, suffix, format;
  };
  const Case cases[] = {
      {{kw("document-name", "report.pdf", Tag::kNameWithoutLanguage)},
       "report.pdf",
       "anonymous",
       ".bin",
       "application/octet-stream"},
      {{kw("job-name", "   ", Tag::kNameWithoutLanguage), kw("document-name", "doc", Tag::kNameWithoutLanguage)},
       "doc",
       "anonymous",
       ".bin",
       "application/octet-stream"},
      {{kw("document-format", "image/pwg-raster", Tag::kMimeMediaType)},
       "document",
       "anonymous",
       ".pwg",
       "image/pwg-raster"},
      {{kw("document-format", "application/postscript", Tag::kMimeMediaType)},
       "document",
       "anonymous",
       ".ps",
       "application/postscript"},
      {{kw("document-format", "application/octet-stream", Tag::kMimeMediaType),
        kw("requesting-user-name", "bob", Tag::kNameWithoutLanguage)},
       "document",
       "bob",
       ".bin",
       "application/octet-stream"},
  };
  // Adding postscript to the accepted formats lets its Print-Job through, so its .ps extension can
  // be checked.
  p.server.formats.push_back("application/postscript");
  // Job ids count from 1 across all cases on the same printer.
  int64_t id = 0;
  for (const Case& c : cases) {
    const Message resp = p.call(request(ipp::kPrintJob, c.attrs), "data");
    ASSERT_EQ(resp.code, ipp::kStatusOK) << statusMessage(resp);
    ++id;
    EXPECT_EQ(text(resp.job, "job-id"), std::to_string(id));
    const Attributes done = p.waitFinished(id);
    EXPECT_EQ(text(done, "job-name"), c.name);
    EXPECT_EQ(text(done, "job-originating-user-name"), c.user);
    std::lock_guard lock(p.mu);
    EXPECT_TRUE(p.jobs.back().path.ends_with(c.suffix)) << p.jobs.back().path;
    EXPECT_EQ(p.jobs.back().format, c.format);
  }
}

// An empty body is answered OK with the job already aborted-by-system; the processor never sees it
// and no spool file stays behind.
TEST(IppJobs, EmptyDocumentAbortsWithoutReachingTheProcessor) {
  Printer p;
  const Message resp = p.call(request(ipp::kPrintJob), "");
  EXPECT_EQ(resp.code, ipp::kStatusOK);
  EXPECT_EQ(statusMessage(resp), "empty document");
  EXPECT_EQ(text(resp.job, "job-state"), "8");
  EXPECT_EQ(text(resp.job, "job-state-reasons"), "aborted-by-system");
  EXPECT_EQ(text(resp.job, "job-state-message"), "empty document");
  // Gives the worker time to show up in jobs if the job had been queued after all.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard lock(p.mu);
  EXPECT_TRUE(p.jobs.empty());
  // Nothing needs its spool file: a client sending empty documents leaves no files behind
  // (the spool's hidden lock aside).
  auto spooled = platform::readDir(p.server.spoolDir);
  ASSERT_TRUE(spooled.ok());
  // Dot entries are dropped, leaving the hidden lock out of the count.
  std::erase_if(*spooled, [](const platform::DirEntry& e) { return e.name.starts_with("."); });
  EXPECT_TRUE(spooled->empty()) << spooled->front().name;
}

// Processor errors become job-state-message: anything over 200 bytes is cut to 200 plus an
// ellipsis, a thrown exception becomes "panic: " and its text, and the cut backs off to a
// character boundary.
TEST(IppJobs, ProcessorFailuresBecomeShortenedStateMessages) {
  Printer p;
  int n = 0;
  p.behave = [&n](const printer::ReceivedDocument&) -> base::Error {
    ++n;
    if (n == 1) return base::Error(std::string(300, 'x'));
    if (n == 2) throw std::runtime_error("boom");
    if (n == 3) return base::Error(std::string(199, 'x') + "\u00e9\u00e9");  // byte 200 is inside a character
    return {};
  };
  // All four are accepted; the failures only show later in job-state.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(p.call(request(ipp::kPrintJob), kPDF).code, ipp::kStatusOK);
  const Attributes first = p.waitFinished(1);
  EXPECT_EQ(text(first, "job-state"), "8");
  EXPECT_EQ(text(first, "job-state-message"), std::string(200, 'x') + "\u2026");
  const Attributes second = p.waitFinished(2);
  EXPECT_EQ(text(second, "job-state"), "8");
  EXPECT_EQ(text(second, "job-state-message"), "panic: boom");
  // 199 x plus two 2-byte é is 203 bytes; a cut at 200 would split the first é, so only the 199 x
  // stay.
  EXPECT_EQ(text(p.waitFinished(3), "job-state-message"), std::string(199, 'x') + "\u2026");
  EXPECT_EQ(text(p.waitFinished(4), "job-state"), "9");
}

// A document-format carrying a newline and a forged log line must be logged escaped inside a
// quoted format= field, never as a line of its own.
TEST(IppJobs, ClientTextsReachTheLogQuotedNeverAsLines) {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv env;
  // ProgramData points into the temp dir before vlog::init, whose returned log path is read at the
  // end.
  env.set("ProgramData", tmp.str("pd"));
  const std::string log = vlog::init("ipptest", false);
  Printer p;
  const std::string forged = "application/pdf\n2025/01/01 00:00:00 INFO helper pid=1 job=- forged";
  const Message created = p.call(request(ipp::kCreateJob, {kw("document-format", forged, Tag::kMimeMediaType)}));
  ASSERT_EQ(created.code, ipp::kStatusOK);
  const std::string id = text(created.job, "job-id");
  ASSERT_EQ(p.call(request(ipp::kSendDocument, {{"job-id", Value::integer(std::stoi(id))}}), kPDF).code,
            ipp::kStatusOK);
  // Waiting until the document reached the processor ensures its log lines were written.
  p.waitProcessed(1);
  vlog::init("quira", false);
  const std::string text = slurp(log);
  // No line of the log may begin with the forged timestamp.
  EXPECT_EQ(text.find("\n2025/01/01"), std::string::npos) << text;
  EXPECT_NE(text.find("format=\"application/pdf\\n2025/01/01 00:00:00 INFO helper pid=1 job=- forged\""),
            std::string::npos)
      << text;
}

// The test holds gate, so the processor blocks on job 1 and job 2 stays queued until gate is
// released.
TEST(IppJobs, CreateJobThenSendDocumentOnceAndCancelWhileQueued) {
  Printer p;
  std::mutex gate;
  gate.lock();
  p.behave = [&gate](const printer::ReceivedDocument&) -> base::Error {
    std::lock_guard g(gate);
    return {};
  };
  // Job 1 occupies the worker; job 2 waits in the queue.
  ASSERT_EQ(p.call(request(ipp::kPrintJob), kPDF).code, ipp::kStatusOK);
  const Message created = p.call(request(ipp::kCreateJob, {kw("document-format", "image/urf", Tag::kMimeMediaType)}));
  ASSERT_EQ(created.code, ipp::kStatusOK);
  // A job without a document is pending (3), with no state message or completion time yet.
  EXPECT_EQ(text(created.job, "job-state"), "3");
  EXPECT_EQ(find(created.job, "job-state-message"), nullptr);
  EXPECT_EQ(find(created.job, "time-at-completed"), nullptr);

  EXPECT_EQ(p.call(request(ipp::kSendDocument, {{"job-id", Value::integer(42)}}), kPDF).code, ipp::kStatusNotFound);
  const Message sent =
      p.call(request(ipp::kSendDocument,
                     {{"job-id", Value::integer(2)}, kw("document-format", "application/pdf", Tag::kMimeMediaType)}),
             kPDF);
  ASSERT_EQ(sent.code, ipp::kStatusOK);
  // A second document for the same job is refused and must not replace the first.
  const Message again = p.call(request(ipp::kSendDocument, {{"job-id", Value::integer(2)}}), "second document");
  EXPECT_EQ(again.code, ipp::kStatusNotPossible);
  EXPECT_EQ(statusMessage(again), "job already has its document");

  // Printer state while the worker holds job 1, then a cancel of the waiting job 2.
  p.waitProcessed(1);
  Message gpa = p.call(request(ipp::kGetPrinterAttributes));
  // Printer state 4 is processing; the queued count of 2 includes the job held in the worker.
  EXPECT_EQ(text(gpa.printer, "printer-state"), "4");
  EXPECT_EQ(text(gpa.printer, "queued-job-count"), "2");
  EXPECT_EQ(text(gpa.printer, "printer-state-message"), "ready");
  EXPECT_EQ(p.call(request(ipp::kCancelJob, {{"job-id", Value::integer(2)}})).code, ipp::kStatusOK);
  // Cancel marks the waiting job canceled (7), and the default Get-Jobs listing drops it: group 0
  // is the operation group, group 1 is now job 1.
  EXPECT_EQ(text(p.jobAttributes(2).job, "job-state"), "7");
  EXPECT_EQ(text(p.call(request(ipp::kGetJobs)).groups.at(1).attrs, "job-id"), "1");
  gate.unlock();
  // The worker does not look at the mark: job 2 is still processed.
  EXPECT_EQ(text(p.waitFinished(1), "job-state"), "9");
  // Processing job 2 replaces the canceled mark, so its state leaves 7 before reaching completed.
  EXPECT_TRUE(testsupport::waitUntil([&] { return text(p.jobAttributes(2).job, "job-state") != "7"; }));
  EXPECT_EQ(text(p.waitFinished(2), "job-state"), "9");
  std::lock_guard lock(p.mu);
  ASSERT_EQ(p.jobs.size(), 2u);
  EXPECT_EQ(p.jobs[1].format, "application/pdf");
  EXPECT_EQ(p.contents[1], kPDF) << "the refused second document overwrote the first";
}

// Default Get-Jobs lists unfinished jobs and which-jobs=completed the finished ones, canceled
// included; group counts include the operation group, so 2 means one job and 3 means two.
TEST(IppJobs, GetJobsSelectsByWhichJobs) {
  Printer p;
  ASSERT_EQ(p.call(request(ipp::kPrintJob), kPDF).code, ipp::kStatusOK);
  p.waitFinished(1);
  ASSERT_EQ(p.call(request(ipp::kCreateJob)).code, ipp::kStatusOK);
  const Message active = p.call(request(ipp::kGetJobs));
  ASSERT_EQ(active.groups.size(), 2u);
  EXPECT_EQ(active.groups[1].tag, Tag::kJob);
  EXPECT_EQ(text(active.groups[1].attrs, "job-id"), "2");
  const Message completed = p.call(request(ipp::kGetJobs, {kw("which-jobs", "completed")}));
  ASSERT_EQ(completed.groups.size(), 2u);
  EXPECT_EQ(text(completed.groups[1].attrs, "job-id"), "1");
  ASSERT_EQ(p.call(request(ipp::kCancelJob, {{"job-id", Value::integer(2)}})).code, ipp::kStatusOK);
  EXPECT_EQ(p.call(request(ipp::kGetJobs)).groups.size(), 1u);
  // After the cancel no job is unfinished, and both show as completed.
  EXPECT_EQ(p.call(request(ipp::kGetJobs, {kw("which-jobs", "completed")})).groups.size(), 3u);
}

// The queue holds one job in the worker and 64 waiting; the next Print-Job is not answered until a
// slot frees, while other operations are still served.
TEST(IppJobs, AFullQueueHoldsTheNextResponseUntilTheWorkerMovesOn) {
  Printer p;
  std::mutex gate;
  gate.lock();
  p.behave = [&gate](const printer::ReceivedDocument&) -> base::Error {
    std::lock_guard g(gate);
    return {};
  };
  // One job in the worker and 64 waiting fill the printer.
  for (int i = 0; i < 65; ++i) ASSERT_EQ(p.call(request(ipp::kPrintJob), "x").code, ipp::kStatusOK);
  std::atomic<bool> answered{false};
  std::thread late([&] {
    p.call(request(ipp::kPrintJob), "x");
    answered = true;
  });
  // 200 ms without an answer shows the late call is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(answered.load());
  // Other requests still pass.
  EXPECT_EQ(p.call(request(ipp::kGetPrinterAttributes)).code, ipp::kStatusOK);
  gate.unlock();
  late.join();
  EXPECT_TRUE(answered.load());
}

// Get-Printer-Attributes returns all 100 attributes in fixed order even when requested-attributes
// names one, with URIs, counts, times and media filled in per call.
TEST(IppPrinterAttributes, HasTheFullSetInOrderWithComputedValues) {
  Printer p;
  Message req = request(ipp::kGetPrinterAttributes, {kw("requested-attributes", "printer-state")});
  // operation[2] is printer-uri; its value becomes printer-uri-supported.
  req.operation[2].values[0] = Value::string(Tag::kUri, "ipp://localhost:8631/ipp/print");
  const Message resp = p.call(req);
  const Attributes& a = resp.printer;
  ASSERT_EQ(a.size(), 100u);
  EXPECT_EQ(a.front().name, "printer-uri-supported");
  EXPECT_EQ(a[28].name, "document-format-supported");
  EXPECT_EQ(a[52].name, "printer-geo-location");
  EXPECT_EQ(a[87].name, "media-col-default");
  EXPECT_EQ(a[93].name, "job-k-octets-supported");
  EXPECT_EQ(text(a, "printer-uri-supported"), "ipp://localhost:8631/ipp/print");
  EXPECT_EQ(text(a, "uri-security-supported"), "none");
  EXPECT_EQ(text(a, "printer-name"), "Quira TimeStamp PDF");
  EXPECT_EQ(text(a, "printer-more-info"), "http://127.0.0.1:8631/queue");
  // The uuid is fixed for this printer's address; another address gives another uuid, as checked
  // further down.
  EXPECT_EQ(text(a, "printer-uuid"), "urn:uuid:d594872d-1f00-61f8-2567-07b3e11c4e2a");
  EXPECT_EQ(text(a, "printer-state"), "3");
  EXPECT_EQ(text(a, "queued-job-count"), "0");
  EXPECT_GE(std::stoi(text(a, "printer-up-time")), 1);
  for (const char* since : {"printer-config-change-date-time", "printer-state-change-date-time"}) {
    // The change date-times are real clock times, so the year is at least 2026.
    EXPECT_GE(std::get<printer::ipp::DateTime>(find(a, since)->values[0].data).year, 2026) << since;
  }
  EXPECT_EQ(text(a, "document-format-default"), "application/pdf");
  EXPECT_EQ(find(a, "document-format-supported")->values.size(), 2u);
  EXPECT_EQ(find(a, "operations-supported")->values.size(), 11u);
  // geo-location is answered with the out-of-band unknown tag, not a value.
  EXPECT_EQ(find(a, "printer-geo-location")->values[0].tag, Tag::kUnknown);
  EXPECT_EQ(find(a, "media-col-database")->values.size(), 3u);
  // Media sizes are in hundredths of a millimetre: 21590 x 27940 is 215.9 x 279.4 mm, letter size;
  // 21000 x 29700 is A4.
  EXPECT_EQ(find(a, "media-col-default")->values[0], printer::mediaCol(21590, 27940, 0).values[0]);
  EXPECT_EQ(find(a, "media-size-supported")->values[2].text(), "{x-dimension=21000 y-dimension=29700}");

  Message tls = request(ipp::kGetPrinterAttributes);
  tls.operation[2].values[0] = Value::string(Tag::kUri, "ipps://h/ipp/print");
  // An ipps printer-uri makes uri-security-supported tls.
  EXPECT_EQ(text(p.call(tls).printer, "uri-security-supported"), "tls");
  Message byJobURI = request(ipp::kGetPrinterAttributes);
  // With a job-uri in place of printer-uri, printer-uri-supported is built from the Host value,
  // not from the job-uri's host h.
  byJobURI.operation[2] = kw("job-uri", "ipp://h/ipp/print/1", Tag::kUri);
  EXPECT_EQ(text(p.call(byJobURI, "", "localhost:8631").printer, "printer-uri-supported"),
            "ipp://localhost:8631/ipp/print");
}

// The attributes Windows' add-printer wizard names in each of its three Get-Printer-Attributes
// requests; it reports that it "couldn't connect to the printer" when any goes unanswered.
const std::vector<std::string> kWizardAttributes = {"uri-authentication-supported",
                                                    "document-format-default",
                                                    "document-format-preferred",
                                                    "document-format-supported",
                                                    "ipp-versions-supported",
                                                    "media-supported",
                                                    "media-type-supported",
                                                    "mopria-certified",
                                                    "mopria_certified",
                                                    "printer-dns-sd-name",
                                                    "printer-firmware-name",
                                                    "printer-firmware-string-version",
                                                    "printer-device-id",
                                                    "printer-info",
                                                    "printer-location",
                                                    "printer-make-and-model",
                                                    "printer-more-info",
                                                    "printer-name",
                                                    "printer-uri-supported",
                                                    "printer-uuid",
                                                    "uri-security-supported"};

TEST(IppPrinterAttributes, AnswersEveryAttributeTheWindowsWizardAsksFor) {
  Printer p;
  // The same request is sent as IPP/1.1 and IPP/2.0; each named attribute must come back with a
  // real value.
  for (const auto& [major, minor] : {std::pair{1, 1}, std::pair{2, 0}}) {
    SCOPED_TRACE(fmt::format("IPP/{}.{}", major, minor));
    std::vector<Value> names;
    for (const std::string& n : kWizardAttributes) names.push_back(Value::keyword(n));
    Message req = request(ipp::kGetPrinterAttributes, {{"requested-attributes", names}});
    req.versionMajor = static_cast<int8_t>(major);
    req.versionMinor = static_cast<int8_t>(minor);
    const Message resp = p.call(req);
    ASSERT_EQ(resp.code, ipp::kStatusOK);
    EXPECT_EQ(resp.versionMajor, major);
    for (const std::string& name : kWizardAttributes) {
      const auto* attr = find(resp.printer, name);
      ASSERT_NE(attr, nullptr) << name;
      ASSERT_FALSE(attr->values.empty()) << name;
      // Out-of-band tags (unknown, no-value, …) lie below 0x20: they are no answer.
      EXPECT_GT(static_cast<int>(attr->values[0].tag), 0x20) << name;
    }
  }
  // After the described attributes, in their syntaxes; the firmware version as octets.
  const Attributes a = p.call(request(ipp::kGetPrinterAttributes)).printer;
  ASSERT_EQ(a.size(), 100u);
  const struct {
    const char* name;
    Tag tag;
    std::string value;
  } added[] = {
      {"mopria-certified", Tag::kTextWithoutLanguage, "1.3"},
      {"mopria_certified", Tag::kTextWithoutLanguage, "1.3"},
      {"printer-dns-sd-name", Tag::kNameWithoutLanguage, "Quira TimeStamp PDF"},
      {"printer-firmware-name", Tag::kNameWithoutLanguage, "dezoz-idava"},
      {"printer-firmware-string-version", Tag::kTextWithoutLanguage, base::kVersion},
      {"printer-firmware-version", Tag::kOctetString, std::string("\x00\x03\x06", 3)},
  };
  for (size_t i = 0; i < std::size(added); ++i) {
    SCOPED_TRACE(added[i].name);
    const auto& attr = a[94 + i];
    EXPECT_EQ(attr.name, added[i].name);
    ASSERT_EQ(attr.values.size(), 1u);
    EXPECT_EQ(attr.values[0].tag, added[i].tag);
    EXPECT_EQ(std::get<std::string>(attr.values[0].data), added[i].value);
  }
}

// A 70000-byte URI exceeds the 65535 bytes a 16-bit IPP value length can hold; dispatch must
// answer internal-error with a response that itself encodes.
TEST(IppPrinterAttributes, AURITooLongForTheWireIsAnInternalErrorNotACrash) {
  Printer p;
  Message req = request(ipp::kGetPrinterAttributes);
  req.operation[2].values[0] = Value::string(Tag::kUri, "ipp://h/" + std::string(70000, 'x'));
  printer::HTTPRequest r = httpRequest("");
  // dispatch is called directly to get the response Message itself.
  const Message resp = p.server.dispatch(req, r);
  EXPECT_EQ(resp.code, ipp::kStatusInternalError);
  EXPECT_TRUE(printer::ipp::encode(resp).ok());
}

TEST(IppPrinterAttributes, FormatsAndUUIDFollowTheConfiguration) {
  Printer raster({"image/pwg-raster", "application/pdf"});
  const Attributes a = raster.call(request(ipp::kGetPrinterAttributes)).printer;
  // The first configured format is the default; pdf is preferred when listed.
  EXPECT_EQ(text(a, "document-format-default"), "image/pwg-raster");
  EXPECT_EQ(text(a, "document-format-preferred"), "application/pdf");
  Printer other;
  other.server.addr = "127.0.0.1:9100";
  EXPECT_NE(other.server.uuid(), raster.server.uuid());
  EXPECT_EQ(raster.server.uuid(), "urn:uuid:d594872d-1f00-61f8-2567-07b3e11c4e2a");
}

// Every response the printer gives decodes in libcups to the same attributes.
TEST(IppDispatch, EveryResponseDecodesTheSameInLibcups) {
  Printer p;
  // A finished job 1 gives Get-Job-Attributes and which-jobs=completed something to return.
  ASSERT_EQ(p.call(request(ipp::kPrintJob), kPDF).code, ipp::kStatusOK);
  p.waitFinished(1);
  // Failing requests are included too, so error responses are also checked: refused format,
  // unsupported operation, request id 0.
  const Message reqs[] = {
      request(ipp::kPrintJob, {kw("document-format", "image/urf", Tag::kMimeMediaType)}),
      request(ipp::kValidateJob),
      request(ipp::kCreateJob),
      request(ipp::kSendDocument, {{"job-id", Value::integer(2)}}),
      request(ipp::kCancelJob, {{"job-id", Value::integer(2)}}),
      request(ipp::kGetJobAttributes, {{"job-id", Value::integer(1)}}),
      request(ipp::kGetJobs, {kw("which-jobs", "completed")}),
      request(ipp::kGetPrinterAttributes),
      request(ipp::kCancelMyJobs),
      request(ipp::kCloseJob),
      request(ipp::kIdentifyPrinter),
      request(ipp::kPrintUri),
      request(ipp::kGetPrinterAttributes, {}, 0),
  };
  for (const Message& req : reqs) {
    // The request as libcups reads it, and the response as libcups reads it.
    auto reqBytes = printer::ipp::encode(req);
    ASSERT_TRUE(reqBytes);
    auto cupsReq = cupsoracle::cupsDecode(*reqBytes);
    ASSERT_TRUE(cupsReq);
    // The request's own groups are compared first, so our encoder and libcups agree on the request
    // as well.
    EXPECT_EQ(cupsoracle::groupsFromCups(cupsReq.get()), cupsoracle::groupsOf(req));
    const Message resp = p.call(req, kPDF);
    auto bytes = printer::ipp::encode(resp);
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto parsed = cupsoracle::cupsDecode(*bytes);
    ASSERT_TRUE(parsed) << printer::ipp::opName(req.code);
    // The status code in the header must match as well as every group.
    EXPECT_EQ(static_cast<uint16_t>(ippGetStatusCode(parsed.get())), resp.code);
    EXPECT_EQ(cupsoracle::groupsFromCups(parsed.get()), cupsoracle::groupsOf(resp)) << printer::ipp::opName(req.code);
  }
}

// Routes plain HTTP: GET /ipp/print is the health page, /queue/ and /jobs go to serveQueue,
// /status falls back to the health page without a status hook, HEAD / is 200 with no body, PUT is
// 405 and a POST without IPP bytes is 400.
TEST(IppHealth, PageCountsJobsAndRoutesHooks) {
  Printer p;
  p.server.extraHealth = [] { return std::string("held: 2"); };
  int queueCalls = 0;
  p.server.serveQueue = [&](printer::ResponseWriter& w, printer::HTTPRequest&) {
    ++queueCalls;
    (void)w.write("queue page");
  };
  ASSERT_EQ(p.call(request(ipp::kCreateJob)).code, ipp::kStatusOK);
  // Records headers, keeps the first status written, and takes 200 when the body is written before
  // any status.
  struct Writer : printer::ResponseWriter {
    void setHeader(const std::string& k, const std::string& v) override { headers[k] = v; }
    void writeHeader(int s) override { status = status ? status : s; }
    base::Error write(std::string_view d) override {
      if (!status) status = 200;
      body += d;
      return {};
    }
    std::map<std::string, std::string> headers;
    int status = 0;
    std::string body;
  };
  auto get = [&](const std::string& method, const std::string& path) {
    Writer w;
    // Every request claims application/ipp, so the empty POST / reaches IPP decoding and fails
    // there.
    printer::HTTPRequest r = httpRequest("", "localhost:8631");
    r.contentType = "application/ipp";
    r.method = method;
    r.path = path;
    p.server.serveHttp(w, r);
    return w;
  };
  const Writer health = get("GET", "/ipp/print");
  EXPECT_EQ(health.headers.at("Content-Type"), "text/plain; charset=utf-8");
  // jobs-seen and ipp-active count the created job, which never gets a document; printer-uri uses
  // the server address, not the Host value; the extraHealth text comes last.
  const std::regex page(
      "Quira TimeStamp PDF IPP helper\n"
      "printer-uri: ipp://127\\.0\\.0\\.1:8631/ipp/print\n"
      "formats: application/pdf,image/pwg-raster\n"
      "jobs-seen: 1\n"
      "ipp-active: 1\n"
      "up-since: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)\n"
      "pid: \\d+\n"
      "queue-url: http://127\\.0\\.0\\.1:8631/queue\n"
      "status-url: http://127\\.0\\.0\\.1:8631/status\n"
      "held: 2\n");
  EXPECT_TRUE(std::regex_match(health.body, page)) << health.body;
  EXPECT_EQ(get("GET", "/queue/").body, "queue page");
  EXPECT_EQ(get("GET", "/jobs").body, "queue page");
  EXPECT_EQ(queueCalls, 2);
  EXPECT_EQ(get("GET", "/status").body, health.body) << "no status hook: the health page";
  const Writer head = get("HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  const Writer put = get("PUT", "/ipp/print");
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.body, "method not allowed\n");
  const Writer bad = get("POST", "/");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "bad ipp\n");
}

}  // namespace
