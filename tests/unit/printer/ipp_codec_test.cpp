/*
 * Checks the IPP encoder and decoder from `printer/ipp.h`. Messages are round-tripped through them
 * and compared with libcups in both directions through the `cupsoracle` helpers. The tests also
 * require that truncated, malformed and oversized input is refused within fixed bounds, that
 * operation and status codes get their names, that `dump` renders groups and nested values, and
 * that values the wire format cannot hold are refused on encode. `everySyntax` builds the shared
 * sample that most of these tests use.
 */
#include <gtest/gtest.h>

#include "cups_oracle.h"
#include "printer/ipp.h"

namespace {

using namespace printer::ipp;
using cupsoracle::cupsDecode;
using cupsoracle::cupsEncode;
using cupsoracle::groupsFromCups;
using cupsoracle::groupsOf;

// A message that uses every value syntax the printer sends or receives.
Message everySyntax() {
  Message m;
  m.versionMajor = 1;
  m.versionMinor = 1;
  m.code = kGetPrinterAttributes;
  // 0x01020304 is 16909060 in decimal, the request-id the dump test expects to see printed.
  m.requestId = 0x01020304;
  m.operation = {
      {"attributes-charset", Value::string(Tag::kCharset, "utf-8")},
      {"attributes-natural-language", Value::string(Tag::kNaturalLanguage, "en")},
      {"printer-uri", Value::string(Tag::kUri, "ipp://127.0.0.1:8631/ipp/print")},
      {"requesting-user-name", Value::string(Tag::kNameWithoutLanguage, "J\u00f6rg \u2014 user")},
      {"job-name", Value{Tag::kNameWithLanguage, TextWithLang{"de", "Bericht"}}},
      {"job-id", Value::integer(-7)},
  };
  // Nested as "media-size" inside a collection inside "media-col-database", this gives the dump
  // test a value two collections deep.
  Collection size = {{"x-dimension", Value::integer(21590)}, {"y-dimension", Value::integer(27940)}};
  m.printer = {
      {"printer-state", Value::enumeration(3)},
      {"color-supported", Value::boolean(true)},
      {"page-ranges-supported", Value::boolean(false)},
      {"printer-current-time", Value::dateTime({2025, 3, 14, 10, 15, 2, 7, '-', 5, 30})},
      {"printer-resolution-supported",
       std::vector<Value>{Value::resolution(300, 300), Value::resolution(600, 1200, 4)}},
      {"copies-supported", Value::range(1, 1)},
      {"job-k-octets-supported", Value::range(0, 2000000)},
      {"printer-geo-location", Value::outOfBand(Tag::kUnknown)},
      {"printer-organization", Value::string(Tag::kTextWithoutLanguage, "")},
      {"printer-info", Value{Tag::kTextWithLanguage, TextWithLang{"en-us", "a text"}}},
      {"media-col-database",
       std::vector<Value>{
           Value::collection({{"media-size", Value::collection(size)},
                              {"media-source", Value::keyword("auto")},
                              {"media-type", std::vector<Value>{Value::keyword("a"), Value::keyword("b")}}}),
           Value::collection({{"media-bottom-margin", Value::integer(0)}})}},
      {"media-supported", std::vector<Value>{Value::keyword("na_letter_8.5x11in"), Value::keyword("iso_a4_210x297mm")}},
      {"document-format-supported", Value::string(Tag::kMimeMediaType, "application/pdf")},
      {"uri-scheme", Value::string(Tag::kUriScheme, "ipp")},
      {"blob", Value::string(Tag::kOctetString, std::string("\0\x01\xff", 3))},
  };
  return m;
}

TEST(IppCodec, RoundTripsEverySyntaxAndLeavesTheDocumentInTheStream) {
  const Message m = everySyntax();
  auto bytes = encode(m);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const std::string withDoc = *bytes + "%PDF-1.7 rest of the document";
  size_t consumed = 0;
  // Passing `consumed` makes decode report where the IPP message ends, so the trailing PDF bytes
  // are left unread.
  auto back = decode(withDoc, &consumed);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(consumed, bytes->size());
  EXPECT_EQ(back->versionMajor, 1);
  EXPECT_EQ(back->versionMinor, 1);
  EXPECT_EQ(back->code, kGetPrinterAttributes);
  EXPECT_EQ(back->requestId, 0x01020304);
  EXPECT_EQ(back->operation, m.operation);
  EXPECT_EQ(back->printer, m.printer);
  // Besides the per-group fields, the ordered list of groups must match the one `groupsOf` builds
  // from the original message.
  EXPECT_EQ(back->groups, groupsOf(m));
}

TEST(IppCodec, AgreesWithLibcupsInBothDirections) {
  // ours -> libcups
  const Message m = everySyntax();
  auto bytes = encode(m);
  ASSERT_TRUE(bytes);
  size_t cupsUsed = 0;
  // Appending "DOC" checks that libcups also stops exactly at the end of our encoding rather than
  // reading into the document.
  auto parsed = cupsDecode(*bytes + "DOC", &cupsUsed);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(cupsUsed, bytes->size());
  EXPECT_EQ(ippGetRequestId(parsed.get()), m.requestId);
  EXPECT_EQ(groupsFromCups(parsed.get()), groupsOf(m));

  // libcups -> ours, including the repeated groups of a Get-Jobs answer
  cupsoracle::IppPtr req(ippNewRequest(IPP_OP_PRINT_JOB));
  ippSetVersion(req.get(), 2, 0);
  ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/ipp/print");
  ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", "fr", "r\u00e9sum\u00e9");
  ippAddInteger(req.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 2);
  ipp_t* media = ippNew();
  ipp_t* sz = ippNew();
  ippAddInteger(sz, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
  ippAddInteger(sz, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 29700);
  ippAddCollection(media, IPP_TAG_ZERO, "media-size", sz);
  ippAddOutOfBand(media, IPP_TAG_ZERO, IPP_TAG_NOVALUE, "media-type");
  ippAddCollection(req.get(), IPP_TAG_JOB, "media-col", media);
  ippDelete(sz);
  ippDelete(media);
  // The separator makes the next job attribute start a second job group, so the message has an
  // operation group and two job groups (three in all).
  ippAddSeparator(req.get());
  ippAddResolution(req.get(), IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_INCH, 600, 600);
  const std::string cupsBytes = cupsEncode(req.get());
  ASSERT_FALSE(cupsBytes.empty());
  auto ours = decode(cupsBytes);
  ASSERT_TRUE(ours) << ours.error().message();
  EXPECT_EQ(ours->code, kPrintJob);
  EXPECT_EQ(ours->requestId, ippGetRequestId(req.get()));
  EXPECT_EQ(ours->groups, groupsFromCups(req.get()));
  ASSERT_EQ(ours->groups.size(), 3u);
  // The joined job attributes are "copies", "media-col" and "printer-resolution".
  EXPECT_EQ(ours->job.size(), 3u);  // the named job group joins both job groups
}

TEST(IppCodec, RefusesTruncatedAndMalformedMessages) {
  auto bytes = encode(everySyntax());
  ASSERT_TRUE(bytes);
  // Every strict prefix of a valid encoding, including the empty one, must fail to decode.
  for (size_t n = 0; n < bytes->size(); ++n) {
    EXPECT_FALSE(decode(std::string_view(*bytes).substr(0, n))) << "prefix of " << n << " bytes decoded";
  }
  // The same header is placed before each case below, so only the body bytes vary.
  const std::string hdr("\x02\x00\x00\x0b\x00\x00\x00\x01", 8);
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"attribute before a group", std::string("\x21\x00\x01x\x00\x04\x00\x00\x00\x01\x03", 11)},
      {"additional value first", std::string("\x01\x21\x00\x00\x00\x04\x00\x00\x00\x01\x03", 11)},
      {"integer of 3 bytes", std::string("\x01\x21\x00\x01x\x00\x03\x00\x00\x01\x03", 11)},
      {"boolean of 2 bytes", std::string("\x01\x22\x00\x01x\x00\x02\x00\x01\x03", 10)},
      {"endCollection outside", std::string("\x01\x37\x00\x00\x00\x00\x03", 7)},
      {"unterminated collection", std::string("\x01\x34\x00\x01x\x00\x00\x03", 8)},
      {"extension tag", std::string("\x01\x7f\x00\x01x\x00\x04\x00\x00\x00\x01\x03", 12)},
      {"zero delimiter", std::string("\x00\x03", 2)},
      {"textWithLanguage lengths", std::string("\x01\x35\x00\x01x\x00\x04\x00\x09"
                                               "ab\x03",
                                               12)},
  };
  // Each malformed body must be refused; the case name is printed on failure.
  for (const Case& c : cases) EXPECT_FALSE(decode(hdr + c.body)) << c.what;
}

TEST(IppCodec, BoundsWhatAHostileMessageCanMakeItHold) {
  // Attribute data beyond the limit, fed from a stream that never ends.
  const std::string hdr("\x02\x00\x00\x0b\x00\x00\x00\x01\x01", 9);
  std::string one("\x41\x00\x01x\xff\xff", 6);
  one += std::string(0xffff, 'a');
  size_t fed = 0;
  Reader endless = [&](char* buf, size_t n) -> base::Result<size_t> {
    // Hands out the header once and then repeats `one` without end, and counts every byte given in
    // `fed`. The reader never reports an end of input.
    for (size_t k = 0; k < n; ++k, ++fed) buf[k] = fed < hdr.size() ? hdr[fed] : one[(fed - hdr.size()) % one.size()];
    return n;
  };
  auto r = decode(endless);
  ASSERT_FALSE(r);
  // Decode must give up after reading at most `kMaxAttributeBytes` + 1 bytes, so an endless stream
  // cannot make it buffer without limit.
  EXPECT_LE(fed, kMaxAttributeBytes + 1);

  // Collections nested beyond the depth limit.
  std::string nest = hdr + std::string("\x34\x00\x01x\x00\x00", 6);
  // Appends 40 nested levels inside the first collection, which the existing comment says is past
  // the depth limit, and decode must refuse the result.
  for (int i = 0; i < 40; ++i) nest += std::string("\x4a\x00\x00\x00\x01m\x34\x00\x00\x00\x00", 11);
  EXPECT_FALSE(decode(nest));
}

TEST(IppCodec, NamesOperationsAndStatusCodes) {
  // Each code the program speaks has the registered name of its number.
  const std::pair<Operation, const char*> operations[] = {
      {kPrintJob, "Print-Job"},
      {kPrintUri, "Print-URI"},
      {kValidateJob, "Validate-Job"},
      {kCreateJob, "Create-Job"},
      {kSendDocument, "Send-Document"},
      {kCancelJob, "Cancel-Job"},
      {kGetJobAttributes, "Get-Job-Attributes"},
      {kGetJobs, "Get-Jobs"},
      {kGetPrinterAttributes, "Get-Printer-Attributes"},
      {kCancelMyJobs, "Cancel-My-Jobs"},
      {kCloseJob, "Close-Job"},
      {kIdentifyPrinter, "Identify-Printer"},
  };
  // Each known operation code must map to exactly its listed name.
  for (const auto& [code, name] : operations) EXPECT_EQ(opName(code), name);
  const std::pair<StatusCode, const char*> statuses[] = {
      {kStatusOK, "successful-ok"},
      {kStatusBadRequest, "client-error-bad-request"},
      {kStatusNotPossible, "client-error-not-possible"},
      {kStatusNotFound, "client-error-not-found"},
      {kStatusFormatNotSupported, "client-error-document-format-not-supported"},
      {kStatusInternalError, "server-error-internal-error"},
      {kStatusOperationNotSupported, "server-error-operation-not-supported"},
  };
  for (const auto& [code, name] : statuses) EXPECT_EQ(statusName(code), name);
  // Unknown codes are shown in hex with four digits: 0x7abc gives "0x7abc", and 0x0abc keeps its
  // leading zero as "0x0abc".
  EXPECT_EQ(opName(0x7abc), "0x7abc");
  EXPECT_EQ(statusName(0x0abc), "0x0abc");
}

TEST(IppCodec, DumpShowsGroupsAttributesAndNestedValues) {
  const std::string d = dump(everySyntax(), true);
  EXPECT_NE(d.find("IPP/1.1 Get-Printer-Attributes request-id=16909060\n"), std::string::npos) << d;
  EXPECT_NE(d.find("operation-attributes-tag\n"), std::string::npos);
  EXPECT_NE(d.find("  printer-state (enum): 3\n"), std::string::npos) << d;
  // The 300x300 value uses the default unit and prints as dpi; the value built with unit 4 prints
  // as dpcm.
  EXPECT_NE(d.find("  printer-resolution-supported (resolution): 300x300dpi 600x1200dpcm\n"), std::string::npos) << d;
  // The ten-space indent reflects "x-dimension" sitting inside "media-size" inside a
  // "media-col-database" value.
  EXPECT_NE(d.find("          x-dimension (integer): 21590\n"), std::string::npos) << d;
  EXPECT_NE(d.find("  blob (octetString): <0001ff>\n"), std::string::npos) << d;
  EXPECT_NE(d.find("printer-geo-location (unknown): unknown"), std::string::npos) << d;
}

TEST(IppCodec, RefusesToEncodeWhatTheWireCannotCarry) {
  Message m;
  // The value is 70000 bytes, more than the 65535 that a two-byte IPP value length can express, so
  // encode must fail.
  m.operation = {{"x", Value::string(Tag::kTextWithoutLanguage, std::string(70000, 'a'))}};
  EXPECT_FALSE(encode(m));
  // An attribute with no values at all cannot be written, so encode must fail.
  m.operation = {{"x", std::vector<Value>{}}};
  EXPECT_FALSE(encode(m));
}

}  // namespace
