// The IPP message codec (RFC 8010): messages, groups, attributes and the value syntaxes the
// printer uses, decoding from a byte stream that stops at the end-of-attributes tag (the
// document that follows stays in the stream), encoding, and the registered names of
// operations and status codes. Sizes are bounded so that hostile length fields cannot make
// the decoder allocate without limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace printer::ipp {

// Delimiter and value tags (RFC 8010 section 3.5).
enum class Tag : uint8_t {
  kZero = 0x00,
  kOperation = 0x01,
  kJob = 0x02,
  kEnd = 0x03,
  kPrinter = 0x04,
  kUnsupported = 0x05,
  kSubscription = 0x06,
  kEventNotification = 0x07,
  kResource = 0x08,
  kDocument = 0x09,
  kSystem = 0x0A,
  // out-of-band
  kUnsupportedValue = 0x10,
  kDefault = 0x11,
  kUnknown = 0x12,
  kNoValue = 0x13,
  kNotSettable = 0x15,
  kDeleteAttr = 0x16,
  kAdminDefine = 0x17,
  // integers
  kInteger = 0x21,
  kBoolean = 0x22,
  kEnum = 0x23,
  // octet strings
  kOctetString = 0x30,
  kDateTime = 0x31,
  kResolution = 0x32,
  kRangeOfInteger = 0x33,
  kBeginCollection = 0x34,
  kTextWithLanguage = 0x35,
  kNameWithLanguage = 0x36,
  kEndCollection = 0x37,
  // character strings
  kTextWithoutLanguage = 0x41,
  kNameWithoutLanguage = 0x42,
  kKeyword = 0x44,
  kUri = 0x45,
  kUriScheme = 0x46,
  kCharset = 0x47,
  kNaturalLanguage = 0x48,
  kMimeMediaType = 0x49,
  kMemberAttrName = 0x4A,
  kExtension = 0x7F,
};

// The operations (RFC 8011 section 5.4.15, PWG 5100.11) that the printer answers or its
// callers send; Message::code of a request holds one.
enum Operation : uint16_t {
  kPrintJob = 0x0002,
  kPrintUri = 0x0003,
  kValidateJob = 0x0004,
  kCreateJob = 0x0005,
  kSendDocument = 0x0006,
  kCancelJob = 0x0008,
  kGetJobAttributes = 0x0009,
  kGetJobs = 0x000A,
  kGetPrinterAttributes = 0x000B,
  kCancelMyJobs = 0x0039,
  kCloseJob = 0x003B,
  kIdentifyPrinter = 0x003C,
};

// The status codes (RFC 8011 section B) that the printer answers with; Message::code of a
// response holds one.
enum StatusCode : uint16_t {
  kStatusOK = 0x0000,
  kStatusBadRequest = 0x0400,
  kStatusNotPossible = 0x0404,
  kStatusNotFound = 0x0406,
  kStatusRequestEntityTooLarge = 0x0408,
  kStatusRequestValueTooLong = 0x0409,
  kStatusFormatNotSupported = 0x040A,
  kStatusInternalError = 0x0500,
  kStatusOperationNotSupported = 0x0501,
  kStatusBusy = 0x0507,
};

bool isDelimiterTag(uint8_t t);  // 0x00-0x0F
std::string tagName(Tag t);

struct Attribute;

struct DateTime {
  uint16_t year = 1970;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, deciSecond = 0;
  char direction = '+';  // '+' or '-' from UTC
  uint8_t hoursFromUTC = 0, minutesFromUTC = 0;
  bool operator==(const DateTime&) const = default;
};
struct Resolution {
  int32_t x = 0, y = 0;
  int8_t units = 3;  // 3 dots per inch, 4 dots per centimetre
  bool operator==(const Resolution&) const = default;
};
struct Range {
  int32_t lower = 0, upper = 0;
  bool operator==(const Range&) const = default;
};
struct TextWithLang {
  std::string lang, text;
  bool operator==(const TextWithLang&) const = default;
};
using Collection = std::vector<Attribute>;
struct Void {
  bool operator==(const Void&) const = default;
};

// One value: the tag gives the syntax; the alternative holds the data.
//   Void: out-of-band tags; int32_t: integer and enum; bool: boolean; std::string:
//   octetString and the character-string syntaxes; the others by name.
struct Value {
  Tag tag = Tag::kUnknown;
  std::variant<Void, int32_t, bool, std::string, DateTime, Resolution, Range, TextWithLang, Collection> data;

  // Defined below, where Attribute is complete (a collection holds attributes).
  static Value integer(int32_t v);
  static Value enumeration(int32_t v);
  static Value boolean(bool v);
  static Value string(Tag t, std::string s);
  static Value keyword(std::string s);
  static Value dateTime(DateTime d);
  static Value resolution(int32_t x, int32_t y, int8_t units = 3);
  static Value range(int32_t lo, int32_t hi);
  static Value collection(Collection c);
  static Value outOfBand(Tag t);

  // The plain text of text-like values (and of textWithLanguage), the decimal number of
  // integers and enums, "true"/"false", a readable form otherwise.
  std::string text() const;
  bool operator==(const Value&) const;
};

struct Attribute {
  std::string name;
  std::vector<Value> values;

  Attribute() = default;
  Attribute(std::string n, std::vector<Value> v) : name(std::move(n)), values(std::move(v)) {}
  Attribute(std::string n, Value v) : name(std::move(n)), values{std::move(v)} {}
  bool operator==(const Attribute&) const = default;
};

using Attributes = std::vector<Attribute>;

inline Value Value::integer(int32_t v) { return {Tag::kInteger, v}; }
inline Value Value::enumeration(int32_t v) { return {Tag::kEnum, v}; }
inline Value Value::boolean(bool v) { return {Tag::kBoolean, v}; }
inline Value Value::string(Tag t, std::string s) { return {t, std::move(s)}; }
inline Value Value::keyword(std::string s) { return {Tag::kKeyword, std::move(s)}; }
inline Value Value::dateTime(DateTime d) { return {Tag::kDateTime, d}; }
inline Value Value::resolution(int32_t x, int32_t y, int8_t units) {
  return {Tag::kResolution, Resolution{x, y, units}};
}
inline Value Value::range(int32_t lo, int32_t hi) { return {Tag::kRangeOfInteger, Range{lo, hi}}; }
inline Value Value::outOfBand(Tag t) { return {t, Void{}}; }

struct Group {
  Tag tag = Tag::kOperation;
  Attributes attrs;
  // Attributes already in wire form (as encodeAttributes writes them), sent after `attrs`:
  // for answers that are mostly the same every time. Decoding never fills it.
  std::string wire;
  bool operator==(const Group&) const = default;
};

struct Message {
  uint8_t versionMajor = 2, versionMinor = 0;
  uint16_t code = 0;  // operation code of a request, status code of a response
  int32_t requestId = 0;

  // The named groups, encoded in this order when `groups` is empty. Decoding fills both
  // these (the attributes of every group with that tag, in order) and `groups`.
  Attributes operation, job, printer;
  // An explicit ordered list of groups; when not empty, encoding uses it instead.
  std::vector<Group> groups;
};

// A byte source: reads up to n bytes into buf, returning 0 only at the end.
using Reader = std::function<base::Result<size_t>(char* buf, size_t n)>;

// Limits that keep a hostile message from consuming unbounded memory or stack.
inline constexpr size_t kMaxAttributeBytes = 1 << 20;  // header and attributes together
inline constexpr int kMaxCollectionDepth = 16;

// Decodes one message, reading exactly up to and including the end-of-attributes tag.
base::Result<Message> decode(const Reader& r);
// Decodes from memory; `consumed` (when given) receives the bytes used.
base::Result<Message> decode(std::string_view data, size_t* consumed = nullptr);

base::Result<std::string> encode(const Message& m);
// The wire form of attributes on their own: each one's tag, name and values, no group tag.
base::Result<std::string> encodeAttributes(const Attributes& attrs);

// Registered names ("Print-Job", "successful-ok"); "0x%04x" for unregistered codes.
std::string opName(uint16_t code);
std::string statusName(uint16_t code);

// A readable multi-line dump for the debug log; `isRequest` chooses how `code` is named.
std::string dump(const Message& m, bool isRequest);

}  // namespace printer::ipp
