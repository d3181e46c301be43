// How outcomes read: the line per document, the JSON object, the tally.
#include "verify/report.h"

#include <gtest/gtest.h>

#include "base/json_out.h"

namespace {

using verify::Verdict;

verify::Outcome verified() {
  verify::Outcome o;
  o.document = "out/Report.pdf";
  o.receipt = "out/Report.quira.json";
  o.receiptID = "qtr_1";
  o.createdAt = "2025-03-01T14:05:09Z";
  o.add("sha256", true, "the document's SHA-256 is the receipt's", Verdict::kDocumentChanged);
  return o;
}

TEST(TextLine, VerdictNameReceiptTimeAndWhatFailed) {
  EXPECT_EQ(verify::textLine(verified()),
            "verified                  out/Report.pdf  receipt qtr_1  2025-03-01T14:05:09Z\n");

  verify::Outcome changed = verified();
  changed.add("byte_length", false, "the document has 16 bytes, the receipt says 15", Verdict::kDocumentChanged);
  EXPECT_EQ(verify::textLine(changed),
            "document changed          out/Report.pdf  receipt qtr_1  2025-03-01T14:05:09Z"
            "  (the document has 16 bytes, the receipt says 15)\n");

  verify::Outcome missing;
  missing.document = "Résumé.pdf";
  missing.add("receipt", false, "no receipt", Verdict::kReceiptMissing);
  EXPECT_EQ(verify::textLine(missing), "receipt missing           Résumé.pdf  receipt \u2014  \u2014  (no receipt)\n");

  // A name from a hostile receipt cannot move the cursor or clear the screen.
  verify::Outcome hostile = verified();
  hostile.document = "out/\x1b[2JReport.pdf";
  EXPECT_EQ(verify::textLine(hostile),
            "verified                  \"out/\\x1b[2JReport.pdf\"  receipt qtr_1  2025-03-01T14:05:09Z\n");

  verify::Outcome online = verified();
  online.online = verify::OnlineAnswer{verify::OnlineAnswer::Status::kNotAsked, "open https://e.test/time", "", {}};
  EXPECT_EQ(
      verify::textLine(online),
      "verified                  out/Report.pdf  receipt qtr_1  2025-03-01T14:05:09Z  (open https://e.test/time)\n");
}

TEST(ToJSON, EveryCheckInAFixedOrderAndHTMLSafe) {
  verify::Outcome o = verified();
  o.document = "out/<b>&.pdf";
  o.online = verify::OnlineAnswer{verify::OnlineAnswer::Status::kRegistered, "registered", "https://e.test", {"qtr_1"}};
  EXPECT_EQ(
      base::jsonText(verify::toJson(o)),
      R"({"verdict":"verified","verified":true,"document":"out/\u003cb\u003e\u0026.pdf",)"
      R"("receipt":"out/Report.quira.json","certificate":"","receipt_id":"qtr_1",)"
      R"("created_at":"2025-03-01T14:05:09Z","sha256":"","reason":"",)"
      R"("checks":[{"name":"sha256","ok":true,"detail":"the document's SHA-256 is the receipt's"}],)"
      R"("online":{"status":"registered","detail":"registered","lookup_url":"https://e.test","receipt_ids":["qtr_1"]}})");
}

TEST(Tally, SummaryAndExitCode) {
  verify::Tally t;
  t.add(verified());
  EXPECT_EQ(t.summaryLine(), "1 document checked: 1 verified, 0 not verified\n");
  EXPECT_EQ(t.exitCode(), 0);
  verify::Outcome bad;
  bad.add("receipt", false, "x", Verdict::kReceiptMissing);
  t.add(bad);
  EXPECT_EQ(t.summaryLine(), "2 documents checked: 1 verified, 1 not verified\n");
  EXPECT_EQ(t.exitCode(), 1);
}

}  // namespace
