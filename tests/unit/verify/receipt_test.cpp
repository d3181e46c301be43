// Reading receipt records back: what counts as a receipt, and names that would lead out of
// the receipt's folder.
#include "verify/receipt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/fs.h"
#include "support/scoped_env.h"

namespace {

using nlohmann::json;

const std::string kSHA = "bfc74ddccf5d0fb05bd8c22152b30d7a7fc20160040f52f194b82e237ae61fb9";

// A receipt as the stamp job writes it.
json goodReceipt() {
  return json{
      {"base_url", "http://127.0.0.1:1"},
      {"byte_length", 15},
      {"certificate_pdf", "Report-quira-timestamp-qtr_1.pdf"},
      {"channel", "zapier"},
      {"created_at", "2025-03-01T14:05:09Z"},
      {"document_name", "Report.pdf"},
      {"helper_version", "0.3.6"},
      {"merkle", "42"},
      {"multihash", "f1220" + kSHA},
      {"original_file", "Report.pdf"},
      {"receipt_id", "qtr_1"},
      {"saved_at", "2025-03-01T14:05:10Z"},
      {"sha256", kSHA},
      {"status", "ok"},
  };
}

TEST(ParseReceipt, ReadsTheMembersOfAStampJobsRecord) {
  json j = goodReceipt();
  j["blake3"] = "ignored";  // members of other versions are no obstacle
  j["sha256"] = " " + std::string(kSHA.size(), 'A') + " ";
  j["byte_length"] = 15.0;  // a generic decoder's whole number
  j["original_file"] = "Q3 Résumé (final).pdf";
  auto r = verify::parseReceipt(j.dump());
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->sha256, std::string(kSHA.size(), 'a'));
  EXPECT_EQ(r->byteLength, 15);
  EXPECT_EQ(r->originalFile, "Q3 Résumé (final).pdf");
  EXPECT_EQ(r->certificatePDF, "Report-quira-timestamp-qtr_1.pdf");
  EXPECT_EQ(r->receiptID, "qtr_1");
  EXPECT_EQ(r->createdAt, "2025-03-01T14:05:09Z");
}

TEST(ParseReceipt, SaysWhatMakesATextNoReceipt) {
  struct Case {
    std::string text;
    std::string error;
  };
  auto with = [](const std::string& key, const json& value) {
    json j = goodReceipt();
    if (value.is_discarded()) {
      j.erase(key);
    } else {
      j[key] = value;
    }
    return j.dump();
  };
  const json gone = json(json::value_t::discarded);
  const std::vector<Case> cases = {
      {"{\"sha256\": ", "not JSON"},
      {"", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {with("sha256", gone), "no \"sha256\""},
      {with("saved_at", gone), "no \"saved_at\""},
      {with("byte_length", gone), "no \"byte_length\""},
      {with("receipt_id", 7), "\"receipt_id\" is not a text"},
      {with("byte_length", "15"), "\"byte_length\" is not a whole number of bytes"},
      {with("byte_length", -1), "\"byte_length\" is not a whole number of bytes"},
      {with("byte_length", 1.5), "\"byte_length\" is not a whole number of bytes"},
      {with("sha256", kSHA.substr(1)), "\"sha256\" is not 64 hexadecimal digits"},
      {with("sha256", "g" + kSHA.substr(1)), "\"sha256\" is not 64 hexadecimal digits"},
      {with("receipt_id", "  "), "\"receipt_id\" is empty"},
      {with("status", "pending"), "\"status\" is \"pending\", not \"ok\""},
  };
  for (const Case& c : cases) {
    auto r = verify::parseReceipt(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
    EXPECT_FALSE(base::is(r.error(), verify::kErrOutsideFolder));
  }
}

TEST(ParseReceipt, RefusesNamesOutsideTheFolder) {
  for (const char* member : {"original_file", "certificate_pdf"}) {
    for (const std::string& name :
         std::vector<std::string>{"../Report.pdf", "..", ".", "", "/etc/passwd", "sub/Report.pdf", "..\\Report.pdf",
                                  "C:Report.pdf", "c:\\x.pdf", std::string("a\0b", 3)}) {
      json j = goodReceipt();
      j[member] = name;
      auto r = verify::parseReceipt(j.dump());
      ASSERT_FALSE(r.ok()) << member << " " << name;
      EXPECT_TRUE(base::is(r.error(), verify::kErrOutsideFolder)) << r.error().message();
      EXPECT_EQ(
          r.error().message().rfind("\"" + std::string(member) + "\" names a path outside the receipt's folder: ", 0),
          0u)
          << r.error().message();
    }
  }
  for (const std::string name : {"Report.pdf", "..Report.pdf", "Report..pdf", "Q3 Résumé.pdf", "10:30.pdf"}) {
    EXPECT_TRUE(verify::isSiblingName(name)) << name;
  }
}

TEST(ReadReceipt, MissingStaysRecognisableAndOversizeOrFoldersAreRefused) {
  testsupport::TempDir tmp;
  auto missing = verify::readReceipt(tmp.str("none.quira.json"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(platform::isNotExistError(missing.error()));

  std::ofstream(tmp.str("huge.quira.json")) << std::string(verify::kMaxReceiptBytes + 1, ' ');
  auto huge = verify::readReceipt(tmp.str("huge.quira.json"));
  ASSERT_FALSE(huge.ok());
  EXPECT_NE(huge.error().message().find("is larger than 1048576 bytes"), std::string::npos) << huge.error().message();

  std::filesystem::create_directory(tmp.str("dir.quira.json"));
  auto dir = verify::readReceipt(tmp.str("dir.quira.json"));
  ASSERT_FALSE(dir.ok());
  EXPECT_NE(dir.error().message().find("is not a plain file"), std::string::npos) << dir.error().message();

  std::ofstream(tmp.str("good.quira.json")) << goodReceipt().dump(2);
  EXPECT_TRUE(verify::readReceipt(tmp.str("good.quira.json")).ok());
  EXPECT_TRUE(verify::isReceiptName("Report.QUIRA.json"));
  EXPECT_FALSE(verify::isReceiptName("Report.json"));
}

}  // namespace
