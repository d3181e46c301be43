// Reading reply fields: only JSON strings are texts, truthiness, truncation, the receipt
// facts of the account channel, and strict Base64.
#include "quiraapi/fields.h"

#include <gtest/gtest.h>

#include "quiraapi/exchange.h"

namespace {

using quiraapi::json;

// str gives text only when the member is a JSON string. Numbers, booleans, arrays, objects, null,
// absent keys and a non-object container all give "". An empty string also gives "", so it cannot
// be told apart from absence.
TEST(QuiraFields, OnlyJSONStringsAreTexts) {
  const json obj = json::parse(R"({"s":"x","n":12,"b":true,"a":["x"],"o":{"k":"x"},"z":null,"e":""})");
  EXPECT_EQ(quiraapi::str(obj, "s"), "x");
  for (const char* key : {"n", "b", "a", "o", "z", "e", "missing"}) EXPECT_EQ(quiraapi::str(obj, key), "") << key;
  EXPECT_EQ(quiraapi::str(json::array({"x"}), "0"), "");
  // firstNonEmpty returns the first non-empty argument, and "" when every argument is empty.
  EXPECT_EQ(quiraapi::firstNonEmpty({"", "", "b", "c"}), "b");
  EXPECT_EQ(quiraapi::firstNonEmpty({"", ""}), "");
}

// Any body that is not exactly one complete JSON object decodes to an empty object. That covers an
// empty body, an HTML page, an array, a bare string, null, trailing text and a truncated object.
TEST(QuiraFields, DecodeObjectTreatsAnythingElseAsEmpty) {
  for (const char* body : {"", "<html>", "[1,2]", "\"text\"", "null", "{\"a\":1} trailing", "{\"a\":"}) {
    EXPECT_EQ(quiraapi::decodeObject(body), json::object()) << body;
  }
  EXPECT_EQ(quiraapi::str(quiraapi::decodeObject(R"({"a":"1","a":"2"})"), "a"), "2");  // the later duplicate wins
  // Invalid UTF-8 inside a text reads as U+FFFD instead of spoiling the whole reply.
  EXPECT_EQ(quiraapi::str(quiraapi::decodeObject("{\"a\":\"x\xff\xc3y\",\"b\":\"\xc3\xa9\"}"), "a"), "x\ufffd\ufffdy");
  EXPECT_EQ(quiraapi::str(quiraapi::decodeObject("{\"b\":\"\xc3\xa9\"}"), "b"), "\u00e9");
  // A stray invalid byte after the object counts as trailing content and empties the whole reply.
  // Invalid bytes inside a string are replaced instead.
  EXPECT_EQ(quiraapi::decodeObject("{\"a\":1}\xff"), json::object());
}

// Only boolean true and strings other than "false", "0" and "" are truthy. The comparison is
// case-sensitive, so "False" and "yes" count as true. Numbers, null, arrays and objects are false,
// including 1 and [1].
TEST(QuiraFields, Truthy) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"true", true},       {"false", false}, {"\"true\"", true}, {"\"False\"", true}, {"\"yes\"", true},
      {"\"false\"", false}, {"\"0\"", false}, {"\"\"", false},    {"1", false},        {"0", false},
      {"null", false},      {"[1]", false},   {"{}", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(quiraapi::truthy(json::parse(text)), want) << text;
}

// asSlice returns the elements of an array. Objects and null give an empty list rather than their
// members.
TEST(QuiraFields, AsSliceGivesArrayElementsOnly) {
  EXPECT_EQ(quiraapi::asSlice(json::parse("[1,\"a\"]")).size(), 2u);
  EXPECT_TRUE(quiraapi::asSlice(json::parse("{\"a\":1}")).empty());
  EXPECT_TRUE(quiraapi::asSlice(json()).empty());
}

// Text up to 400 bytes comes back unchanged. From 401 bytes on, only the first 400 are kept and
// U+2026 is appended.
TEST(QuiraFields, TruncateKeeps400BytesAndMarksTheCut) {
  EXPECT_EQ(quiraapi::truncate(std::string(400, 'a')), std::string(400, 'a'));
  EXPECT_EQ(quiraapi::truncate(std::string(401, 'a')), std::string(400, 'a') + "\u2026");
  EXPECT_EQ(quiraapi::truncate(""), "");
}

// Each fact is taken from the first string among its candidate keys. A receipt id prefers
// certificate over receipt_id, and a non-string certificate such as 7 is skipped. The time prefers
// completedAt over timestamp and created_at. The block fact prefers blockHash over merkle over
// blockIndex. Elements of a receipts array only fill facts still empty; in the third case the
// top-level "top" stays and C2 is never used. The number 5 in the array is skipped, and a receipts
// object is ignored.
TEST(QuiraFields, ExtractReceiptOrdersAndReceiptsArray) {
  struct Case {
    const char* reply;
    quiraapi::ReceiptFacts want;
  };
  const std::vector<Case> cases = {
      {R"({"certificate":"C","receipt_id":"R","completedAt":"T1","timestamp":"T2","created_at":"T3",
           "blockHash":"H","merkle":"M","blockIndex":"I"})",
       {"C", "T1", "H"}},
      {R"({"receipt_id":"R","created_at":"T3","blockIndex":"I","certificate":7})", {"R", "T3", "I"}},
      // Elements fill only gaps, earlier first; their created-at order is completedAt,
      // created_at, timestamp.
      {R"({"merkle":"top","receipts":[5,{"receipt_id":"R1","timestamp":"ts","created_at":"ca"},
           {"certificate":"C2","completedAt":"c2","merkle":"m2"}]})",
       {"R1", "ca", "top"}},
      {R"({"receipts":{"certificate":"not an array"}})", {"", "", ""}},
  };
  for (const auto& c : cases) {
    const auto f = quiraapi::extractQuiraReceipt(json::parse(c.reply));
    EXPECT_EQ(f.receiptID, c.want.receiptID) << c.reply;
    EXPECT_EQ(f.createdAt, c.want.createdAt) << c.reply;
    EXPECT_EQ(f.merkle, c.want.merkle) << c.reply;
  }
}

// The decoder accepts the standard alphabet with "=" padding. CR and LF are skipped anywhere, even
// between the two padding characters, as in "QQ=\n=".
TEST(QuiraBase64, DecodesStandardPaddedTextAndSkipsLineBreaks) {
  const std::vector<std::pair<const char*, std::string>> good = {
      {"", ""},        {"QQ==", "A"},          {"QUI=", "AB"},           {"QUJD", "ABC"}, {"QUJD\r\nREVG", "ABCDEF"},
      {"QQ=\n=", "A"}, {"QUJDRA==\n", "ABCD"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [in, want] : good) {
    auto r = quiraapi::decodeBase64(in);
    ASSERT_TRUE(r.ok()) << in << ": " << r.error().message();
    EXPECT_EQ(*r, want) << in;
  }
}

// The error names the byte offset where decoding broke down. "QQ" fails at 0, the start of its
// incomplete group. "QQ=" fails at 3, the end of the input. A blank fails at its own position, 2.
// The URL-safe "-" fails at 4.
TEST(QuiraBase64, RejectsWithTheOffendingOffset) {
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"QQ", "illegal base64 data at input byte 0"},        // missing padding
      {"QQ=", "illegal base64 data at input byte 3"},       // one "=" short
      {"QUJD!", "illegal base64 data at input byte 4"},     // outside the alphabet
      {"QQ==QQ==", "illegal base64 data at input byte 4"},  // data after the padding
      {"Q===", "illegal base64 data at input byte 1"},      // padding too early
      {"QQ=x", "illegal base64 data at input byte 2"},      // "=" not followed by "="
      {"QU JD", "illegal base64 data at input byte 2"},     // blanks are not skipped
      {"QUJD-_==", "illegal base64 data at input byte 4"},  // URL alphabet
  };
  for (const auto& [in, want] : bad) {
    auto r = quiraapi::decodeBase64(in);
    ASSERT_FALSE(r.ok()) << in;
    EXPECT_EQ(r.error().message(), want) << in;
  }
}

}  // namespace
