/*
 * Decodes IPP messages from a pull-style Reader and encodes them back into bytes. Decoding runs
 * through Input, which counts every byte read against kMaxAttributeBytes. readRaw splits each tag
 * into name and value bytes, valueFrom turns those bytes into a typed Value, and readCollection
 * recurses for nested collections. decode stops right after the end-of-attributes tag, so any
 * document that follows stays unread, and it then copies group attributes into the named
 * operation, job and printer lists. Encoding appends to an Output buffer: encodeOne writes each
 * tag, name and value body, and encodeAttrs gives only an attribute's first value its name.
 */
#include <fmt/format.h>

#include <cstring>

#include "printer/ipp.h"

namespace printer::ipp {

namespace {

// ---- decoding ----

// Reads exact byte counts from the source and keeps the attribute section within its limit.
class Input {
 public:
  // Holds the Reader by reference, so the Reader must outlive this Input; the byte count starts at
  // zero for each message.
  explicit Input(const Reader& r) : r_(r) {}

  // Loops because a Reader may return fewer bytes than asked. The limit is checked before reading,
  // so an oversized request fails before any of its bytes are read. A zero return before n bytes
  // are in means the stream ended mid-message.
  base::Error readExact(char* buf, size_t n) {
    if (used_ + n > kMaxAttributeBytes) {
      return base::errorf("ipp: message attributes exceed {} bytes", kMaxAttributeBytes);
    }
    size_t got = 0;
    while (got < n) {
      auto k = r_(buf + got, n - got);
      if (!k) return k.error();
      if (*k == 0) return base::Error("ipp: message ends early");
      got += *k;
    }
    // The count grows only on success. The 8-byte header is read through here too, so it counts
    // toward the limit.
    used_ += n;
    return {};
  }
  base::Result<uint8_t> u8() {
    char c;
    if (auto e = readExact(&c, 1)) return e;
    return static_cast<uint8_t>(c);
  }
  base::Result<uint16_t> u16() {
    unsigned char b[2];
    if (auto e = readExact(reinterpret_cast<char*>(b), 2)) return e;
    // Big-endian: bytes 01 02 give 0x0102 = 258.
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
  }
  // Allocates n zero bytes first; callers pass 16-bit lengths, so this is at most 65535 bytes.
  base::Result<std::string> bytes(size_t n) {
    std::string s(n, '\0');
    if (auto e = readExact(s.data(), n)) return e;
    return s;
  }

 private:
  const Reader& r_;
  size_t used_ = 0;
};

// Reads four bytes at `at` as a big-endian two's-complement number, so FF FF FF FE gives -2; the
// caller must ensure at+4 is within s.
int32_t be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | p[3]);
}
uint16_t be16(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Covers the whole 0x10-0x1F range, including tags not listed in Tag.
bool isOutOfBand(uint8_t t) { return t >= 0x10 && t <= 0x1F; }

// Fixed-size syntaxes must be exactly their wire length, otherwise the error names the tag and
// both sizes.
base::Result<Value> valueFrom(uint8_t tag, const std::string& raw) {
  const Tag t = static_cast<Tag>(tag);
  auto wantLen = [&](size_t n) -> base::Error {
    if (raw.size() != n) return base::errorf("ipp: {} value of {} bytes, want {}", tagName(t), raw.size(), n);
    return {};
  };
  if (isOutOfBand(tag)) return Value::outOfBand(t);  // any value bytes are ignored (RFC 8010 3.8)
  switch (t) {
    case Tag::kInteger:
    case Tag::kEnum:
      if (auto e = wantLen(4)) return e;
      return Value{t, be32(raw, 0)};
    case Tag::kBoolean:
      if (auto e = wantLen(1)) return e;
      // Any nonzero byte reads as true.
      return Value{t, raw[0] != 0};
    case Tag::kDateTime: {
      if (auto e = wantLen(11)) return e;
      const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
      DateTime d;
      // The year is two big-endian bytes; every other field is one byte, and the UTC direction is
      // kept as the raw character.
      d.year = static_cast<uint16_t>(p[0] << 8 | p[1]);
      d.month = p[2];
      d.day = p[3];
      d.hour = p[4];
      d.minute = p[5];
      d.second = p[6];
      d.deciSecond = p[7];
      d.direction = static_cast<char>(p[8]);
      d.hoursFromUTC = p[9];
      d.minutesFromUTC = p[10];
      return Value{t, d};
    }
    case Tag::kResolution:
      if (auto e = wantLen(9)) return e;
      // Units is the ninth byte, read as signed.
      return Value{t, Resolution{be32(raw, 0), be32(raw, 4), static_cast<int8_t>(raw[8])}};
    case Tag::kRangeOfInteger:
      if (auto e = wantLen(8)) return e;
      return Value{t, Range{be32(raw, 0), be32(raw, 4)}};
    case Tag::kTextWithLanguage:
    case Tag::kNameWithLanguage: {
      // Layout is a 2-byte language length, the language, a 2-byte text length, then the text.
      // Example: 00 02 'e' 'n' 00 03 'a' 'b' 'c' is 9 bytes; ll=2, the text length read at offset
      // 4 is 3, and 2+2+2+3 = 9 matches, giving lang "en" and text "abc". Trailing bytes fail the
      // final check.
      if (raw.size() < 4) return base::errorf("ipp: {} value too short", tagName(t));
      const size_t ll = be16(raw, 0);
      if (2 + ll + 2 > raw.size()) return base::errorf("ipp: {} language overruns its value", tagName(t));
      const size_t tl = be16(raw, 2 + ll);
      if (2 + ll + 2 + tl != raw.size()) return base::errorf("ipp: {} text length mismatch", tagName(t));
      return Value{t, TextWithLang{raw.substr(2, ll), raw.substr(4 + ll, tl)}};
    }
    default:
      // octetString, the character-string syntaxes and any unassigned tag in those ranges
      // keep their bytes.
      if (tag >= 0x30 && tag <= 0x5F) return Value{t, raw};
      if (tag >= 0x20 && tag <= 0x2F) return Value{t, raw};  // unassigned integer tags
      return base::errorf("ipp: unsupported value tag 0x{:02x}", tag);
  }
}

// One attribute as read: its tag byte, its name (empty for an additional value) and its
// uninterpreted value bytes.
struct RawAttr {
  uint8_t tag;
  std::string name;
  std::string value;
};

// Reads one attribute header and value after its tag byte.
base::Result<RawAttr> readRaw(Input& in, uint8_t tag) {
  if (tag == static_cast<uint8_t>(Tag::kExtension)) return base::Error("ipp: extension tag 0x7f not supported");
  auto nl = in.u16();
  if (!nl) return nl.error();
  auto name = in.bytes(*nl);
  if (!name) return name.error();
  auto vl = in.u16();
  if (!vl) return vl.error();
  auto value = in.bytes(*vl);
  if (!value) return value.error();
  return RawAttr{tag, std::move(*name), std::move(*value)};
}

// Reads the members of a collection up to and including its endCollection.
base::Result<Collection> readCollection(Input& in, int depth) {
  // Top-level collections start at depth 1, so sixteen nested levels are accepted and a
  // seventeenth fails, which bounds the recursion.
  if (depth > kMaxCollectionDepth) return base::Error("ipp: collections nested too deeply");
  Collection members;
  for (;;) {
    auto tag = in.u8();
    if (!tag) return tag.error();
    // A group or end tag here means endCollection never arrived.
    if (isDelimiterTag(*tag)) return base::Error("ipp: collection not terminated");
    auto raw = readRaw(in, *tag);
    if (!raw) return raw.error();
    if (*tag == static_cast<uint8_t>(Tag::kEndCollection)) {
      if (!raw->name.empty() || !raw->value.empty()) return base::Error("ipp: malformed endCollection");
      return members;
    }
    if (*tag == static_cast<uint8_t>(Tag::kMemberAttrName)) {
      // A memberAttrName carries the member's name in its value field with an empty name field;
      // the values that follow join this new member.
      if (!raw->name.empty() || raw->value.empty()) return base::Error("ipp: malformed memberAttrName");
      members.push_back(Attribute{raw->value, std::vector<Value>{}});
      continue;
    }
    // Member values must follow a memberAttrName and have empty names; several in a row become
    // multiple values of that member.
    if (members.empty() || !raw->name.empty()) return base::Error("ipp: collection value without member name");
    if (*tag == static_cast<uint8_t>(Tag::kBeginCollection)) {
      // readRaw has already consumed the begCollection's own value bytes; its members follow as
      // separate tags.
      auto sub = readCollection(in, depth + 1);
      if (!sub) return sub.error();
      members.back().values.push_back(Value::collection(std::move(*sub)));
      continue;
    }
    auto v = valueFrom(*tag, raw->value);
    if (!v) return v.error();
    members.back().values.push_back(std::move(*v));
  }
}

// Maps a group tag to the Message field that collects it; other group tags appear only in
// Message::groups.
Attributes* namedGroup(Message& m, Tag t) {
  switch (t) {
    case Tag::kOperation: return &m.operation;
    case Tag::kJob: return &m.job;
    case Tag::kPrinter: return &m.printer;
    default: return nullptr;
  }
}

// ---- encoding ----

class Output {
 public:
  // Output appends big-endian fields to one growing string; only str can fail.
  void u8(uint8_t v) { s_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
  }
  // The cast to unsigned keeps the two's-complement bits, so -2 is written as FF FF FF FE.
  void i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    u16(static_cast<uint16_t>(u >> 16));
    u16(static_cast<uint16_t>(u));
  }
  // A length over 65535 cannot be expressed in the 2-byte length field, so it is refused.
  base::Error str(std::string_view v) {
    if (v.size() > 0xFFFF) return base::errorf("ipp: value of {} bytes does not fit", v.size());
    u16(static_cast<uint16_t>(v.size()));
    s_.append(v);
    return {};
  }
  std::string& out() { return s_; }

 private:
  std::string s_;
};

base::Error encodeValueBody(Output& o, const Value& v);

// An empty name marks an additional value of the previous attribute or a value inside a collection
// member.
base::Error encodeOne(Output& o, Tag tag, std::string_view name, const Value& v) {
  o.u8(static_cast<uint8_t>(tag));
  if (auto e = o.str(name)) return e;
  return encodeValueBody(o, v);
}

// Runs after encodeOne has written the begCollection tag and name. Each member becomes a
// memberAttrName with an empty name and the member name as its value, followed by its values with
// empty names; nested collections recurse through encodeOne. It closes with an endCollection and
// two zero lengths.
base::Error encodeCollection(Output& o, const Collection& c) {
  o.u16(0);  // begCollection's value is empty
  for (const Attribute& m : c) {
    o.u8(static_cast<uint8_t>(Tag::kMemberAttrName));
    o.u16(0);
    if (auto e = o.str(m.name)) return e;
    for (const Value& v : m.values) {
      if (auto e = encodeOne(o, v.tag, "", v)) return e;
    }
  }
  o.u8(static_cast<uint8_t>(Tag::kEndCollection));
  o.u16(0);
  o.u16(0);
  return {};
}

// The variant alternative decides which bytes are written. The tag is only checked for being a
// value tag and, when the data is a collection, for being begCollection.
base::Error encodeValueBody(Output& o, const Value& v) {
  const uint8_t tag = static_cast<uint8_t>(v.tag);
  if (isDelimiterTag(tag) || v.tag == Tag::kExtension || v.tag == Tag::kEndCollection ||
      v.tag == Tag::kMemberAttrName) {
    return base::errorf("ipp: {} is not a value tag", tagName(v.tag));
  }
  // Out-of-band values get a zero-length value whatever data holds.
  if (isOutOfBand(tag)) {
    o.u16(0);
    return {};
  }
  return std::visit(
      [&](const auto& d) -> base::Error {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, Void>) {
          // Void data under a tag that is not out-of-band has nothing to write.
          return base::errorf("ipp: {} value without data", tagName(v.tag));
        } else if constexpr (std::is_same_v<T, int32_t>) {
          o.u16(4);
          o.i32(d);
        } else if constexpr (std::is_same_v<T, bool>) {
          o.u16(1);
          o.u8(d ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return o.str(d);
        } else if constexpr (std::is_same_v<T, DateTime>) {
          o.u16(11);
          o.u16(d.year);
          for (uint8_t b : {d.month, d.day, d.hour, d.minute, d.second, d.deciSecond}) o.u8(b);
          o.u8(static_cast<uint8_t>(d.direction));
          o.u8(d.hoursFromUTC);
          o.u8(d.minutesFromUTC);
        } else if constexpr (std::is_same_v<T, Resolution>) {
          o.u16(9);
          o.i32(d.x);
          o.i32(d.y);
          o.u8(static_cast<uint8_t>(d.units));
        } else if constexpr (std::is_same_v<T, Range>) {
          o.u16(8);
          o.i32(d.lower);
          o.i32(d.upper);
        } else if constexpr (std::is_same_v<T, TextWithLang>) {
          // The total counts both 2-byte length fields: lang "en" and text "abc" give 4+2+3 = 9,
          // the size valueFrom checks.
          const size_t n = 4 + d.lang.size() + d.text.size();
          if (n > 0xFFFF) return base::Error("ipp: text with language does not fit");
          o.u16(static_cast<uint16_t>(n));
          if (auto e = o.str(d.lang)) return e;
          return o.str(d.text);
        } else if constexpr (std::is_same_v<T, Collection>) {
          if (v.tag != Tag::kBeginCollection) return base::errorf("ipp: collection under tag {}", tagName(v.tag));
          return encodeCollection(o, d);
        }
        return {};
      },
      v.data);
}

// Only each attribute's first value carries the name, so a three-value attribute becomes one named
// triple and two unnamed ones. Attributes with an empty name or no values are refused.
base::Error encodeAttrs(Output& o, const Attributes& attrs) {
  for (const Attribute& a : attrs) {
    if (a.name.empty()) return base::Error("ipp: attribute without a name");
    if (a.values.empty()) return base::errorf("ipp: attribute {} has no value", a.name);
    bool first = true;
    for (const Value& v : a.values) {
      if (auto e = encodeOne(o, v.tag, first ? std::string_view(a.name) : std::string_view(), v)) {
        return base::wrapf(e, "ipp: attribute {}: {}", a.name, e.message());
      }
      first = false;
    }
  }
  return {};
}

// The group ends implicitly at the next delimiter tag written.
base::Error encodeGroup(Output& o, Tag tag, const Attributes& attrs) {
  o.u8(static_cast<uint8_t>(tag));
  return encodeAttrs(o, attrs);
}

}  // namespace

bool isDelimiterTag(uint8_t t) { return t <= 0x0F; }

Value Value::collection(Collection c) { return Value{Tag::kBeginCollection, std::move(c)}; }

bool Value::operator==(const Value& o) const { return tag == o.tag && data == o.data; }

// The 8-byte header holds the major and minor version, a 2-byte code and a 4-byte request id.
base::Result<Message> decode(const Reader& r) {
  Input in(r);
  Message m;
  {
    char hdr[8];
    if (auto e = in.readExact(hdr, sizeof hdr)) return e;
    const std::string h(hdr, sizeof hdr);
    m.versionMajor = static_cast<uint8_t>(hdr[0]);
    m.versionMinor = static_cast<uint8_t>(hdr[1]);
    m.code = be16(h, 2);
    m.requestId = be32(h, 4);
  }
  // Both pointers are re-aimed at the vector's back right after each push_back, so no pointer
  // taken before a vector grows is used afterwards.
  Group* group = nullptr;
  Attribute* current = nullptr;  // the attribute that additional values join
  for (;;) {
    auto tag = in.u8();
    if (!tag) return tag.error();
    // Stops right after the end tag, leaving the bytes that follow in the Reader.
    if (*tag == static_cast<uint8_t>(Tag::kEnd)) break;
    if (isDelimiterTag(*tag)) {
      if (*tag == 0) return base::Error("ipp: invalid delimiter tag 0x00");
      // A repeated group tag creates another Group entry rather than extending the earlier one.
      m.groups.push_back(Group{static_cast<Tag>(*tag), {}});
      group = &m.groups.back();
      current = nullptr;
      continue;
    }
    if (group == nullptr) return base::Error("ipp: attribute before the first group");
    auto raw = readRaw(in, *tag);
    if (!raw) return raw.error();
    // These tags are valid only inside readCollection.
    if (*tag == static_cast<uint8_t>(Tag::kEndCollection) || *tag == static_cast<uint8_t>(Tag::kMemberAttrName)) {
      return base::errorf("ipp: {} outside a collection", tagName(static_cast<Tag>(*tag)));
    }
    // An empty name adds another value to the current attribute, for example a keyword list sent
    // as one named value and two unnamed ones.
    if (raw->name.empty()) {
      if (current == nullptr) return base::Error("ipp: additional value without an attribute");
    } else {
      group->attrs.push_back(Attribute{std::move(raw->name), std::vector<Value>{}});
      current = &group->attrs.back();
    }
    if (*tag == static_cast<uint8_t>(Tag::kBeginCollection)) {
      auto c = readCollection(in, 1);
      if (!c) return c.error();
      current->values.push_back(Value::collection(std::move(*c)));
      continue;
    }
    auto v = valueFrom(*tag, raw->value);
    if (!v) return v.error();
    current->values.push_back(std::move(*v));
  }
  // Attributes are copied, so groups and the named fields both hold them; two job groups both land
  // in m.job, in order.
  for (const Group& g : m.groups) {
    if (Attributes* named = namedGroup(m, g.tag)) named->insert(named->end(), g.attrs.begin(), g.attrs.end());
  }
  return m;
}

// Wraps the buffer in a Reader that returns 0 once exhausted, so truncated data fails as "ends
// early". pos is where decoding stopped; on success it is the offset just past the end tag, where
// document data begins. It is reported even on error.
base::Result<Message> decode(std::string_view data, size_t* consumed) {
  size_t pos = 0;
  Reader r = [&](char* buf, size_t n) -> base::Result<size_t> {
    const size_t k = std::min(n, data.size() - pos);
    std::memcpy(buf, data.data() + pos, k);
    pos += k;
    return k;
  };
  auto m = decode(r);
  if (consumed) *consumed = pos;
  return m;
}

base::Result<std::string> encode(const Message& m) {
  Output o;
  size_t wire = 0;
  for (const Group& g : m.groups) wire += g.wire.size();
  // Reserves room for the prebuilt wire bytes plus 512 more; this is only a capacity hint.
  o.out().reserve(wire + 512);
  o.u8(m.versionMajor);
  o.u8(m.versionMinor);
  o.u16(m.code);
  o.i32(m.requestId);
  if (!m.groups.empty()) {
    for (const Group& g : m.groups) {
      // Only tags 0x01-0x0F other than the end tag may open a group.
      if (!isDelimiterTag(static_cast<uint8_t>(g.tag)) || g.tag == Tag::kZero || g.tag == Tag::kEnd) {
        return base::errorf("ipp: {} is not a group tag", tagName(g.tag));
      }
      if (auto e = encodeGroup(o, g.tag, g.attrs)) return e;
      // Prebuilt wire attributes follow the group's own attrs and belong to the same group.
      o.out().append(g.wire);
    }
  } else {
    // The operation group is always written, even when empty; the job and printer groups are
    // written only when they have attributes.
    if (auto e = encodeGroup(o, Tag::kOperation, m.operation)) return e;
    if (!m.job.empty()) {
      if (auto e = encodeGroup(o, Tag::kJob, m.job)) return e;
    }
    if (!m.printer.empty()) {
      if (auto e = encodeGroup(o, Tag::kPrinter, m.printer)) return e;
    }
  }
  o.u8(static_cast<uint8_t>(Tag::kEnd));
  return std::move(o.out());
}

// Writes no header, group tag or end tag, so the result fits Group::wire.
base::Result<std::string> encodeAttributes(const Attributes& attrs) {
  Output o;
  if (auto e = encodeAttrs(o, attrs)) return e;
  return std::move(o.out());
}

}  // namespace printer::ipp
