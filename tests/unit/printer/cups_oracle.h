// libcups as the reference IPP codec: converts between its messages and ours through the
// wire format, so a test can check that both sides read the same bytes the same way.
#pragma once

#include <cups/cups.h>
#include <cups/ipp.h>

#include <cstring>
#include <memory>
#include <string>

#include "printer/ipp.h"

namespace cupsoracle {

using printer::ipp::Attribute;
using printer::ipp::Attributes;
using printer::ipp::Message;
using printer::ipp::Tag;
using printer::ipp::Value;

// Frees the libcups message through ippDelete, so an IppPtr releases it on every return path,
// including the null return of cupsDecode.
struct IppDeleter {
  void operator()(ipp_t* p) const { ippDelete(p); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// Read cursor over a caller's string: pos counts the bytes already handed to libcups, and
// cupsDecode reports it as consumed.
struct ReadCtx {
  const std::string* data;
  size_t pos;
};

// Copies at most n bytes from pos on and advances pos, returning 0 once the string is used up.
// Example: 10 bytes, pos 8, n 4 copies 2 bytes and leaves pos at 10.
inline ssize_t readCb(void* ctx, ipp_uchar_t* buf, size_t n) {
  auto* c = static_cast<ReadCtx*>(ctx);
  const size_t k = std::min(n, c->data->size() - c->pos);
  std::memcpy(buf, c->data->data() + c->pos, k);
  c->pos += k;
  return static_cast<ssize_t>(k);
}

inline ssize_t writeCb(void* ctx, ipp_uchar_t* buf, size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(buf), n);
  return static_cast<ssize_t>(n);
}

// Decodes bytes with libcups; null when libcups refuses them. `consumed` gets the bytes used.
inline IppPtr cupsDecode(const std::string& bytes, size_t* consumed = nullptr) {
  IppPtr ipp(ippNew());
  ReadCtx ctx{&bytes, 0};
  ipp_state_t st;
  // Blocking reads repeat until libcups reaches IPP_STATE_DATA, the end of the attribute part;
  // bytes after it stay unread, so consumed marks where any document data begins.
  while ((st = ippReadIO(&ctx, readCb, 1, nullptr, ipp.get())) != IPP_STATE_DATA) {
    if (st == IPP_STATE_ERROR) return nullptr;
  }
  if (consumed) *consumed = ctx.pos;
  return ipp;
}

inline std::string cupsEncode(ipp_t* ipp) {
  std::string out;
  // Resetting to idle makes ippWriteIO start from the message header, whatever state an earlier
  // read or write left the message in.
  ippSetState(ipp, IPP_STATE_IDLE);
  ipp_state_t st;
  while ((st = ippWriteIO(&out, writeCb, 1, nullptr, ipp)) != IPP_STATE_DATA) {
    if (st == IPP_STATE_ERROR) return "";
  }
  return out;
}

Attributes fromCupsAttrs(ipp_t* ipp, bool collection, std::vector<printer::ipp::Group>* groups);

inline Value valueFromCups(ipp_attribute_t* a, int i) {
  // Our Tag is the libcups value tag cast as it stands, so both enumerations must use the same
  // wire numbers.
  const auto tag = static_cast<Tag>(ippGetValueTag(a));
  switch (ippGetValueTag(a)) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM: return Value{tag, static_cast<int32_t>(ippGetInteger(a, i))};
    case IPP_TAG_BOOLEAN: return Value::boolean(ippGetBoolean(a, i) != 0);
    case IPP_TAG_DATE: {
      const ipp_uchar_t* d = ippGetDate(a, i);
      printer::ipp::DateTime t;
      // The 11-byte date holds the year big-endian in its first two bytes: 0x07, 0xEA gives
      // 7*256+234 = 2026.
      t.year = static_cast<uint16_t>(d[0] << 8 | d[1]);
      t.month = d[2];
      t.day = d[3];
      t.hour = d[4];
      t.minute = d[5];
      t.second = d[6];
      t.deciSecond = d[7];
      t.direction = static_cast<char>(d[8]);
      t.hoursFromUTC = d[9];
      t.minutesFromUTC = d[10];
      return Value::dateTime(t);
    }
    case IPP_TAG_RESOLUTION: {
      int y = 0;
      ipp_res_t units;
      const int x = ippGetResolution(a, i, &y, &units);
      return Value::resolution(x, y, static_cast<int8_t>(units));
    }
    case IPP_TAG_RANGE: {
      int hi = 0;
      const int lo = ippGetRange(a, i, &hi);
      return Value::range(lo, hi);
    }
    // Members recurse with collection set and no group list, so they never land in a message
    // group.
    case IPP_TAG_BEGIN_COLLECTION: return Value::collection(fromCupsAttrs(ippGetCollection(a, i), true, nullptr));
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG: {
      const char* lang = nullptr;
      const char* s = ippGetString(a, i, &lang);
      return Value{tag, printer::ipp::TextWithLang{lang ? lang : "", s ? s : ""}};
    }
    case IPP_TAG_UNSUPPORTED_VALUE:
    case IPP_TAG_DEFAULT:
    case IPP_TAG_UNKNOWN:
    case IPP_TAG_NOVALUE:
    case IPP_TAG_NOTSETTABLE:
    case IPP_TAG_DELETEATTR:
    case IPP_TAG_ADMINDEFINE: return Value::outOfBand(tag);
    case IPP_TAG_STRING: {
      int len = 0;
      // Octet strings are read with their length, as they may hold zero bytes.
      const void* p = ippGetOctetString(a, i, &len);
      return Value::string(tag, std::string(static_cast<const char*>(p), static_cast<size_t>(len)));
    }
    default: {
      const char* s = ippGetString(a, i, nullptr);
      return Value::string(tag, s ? s : "");
    }
  }
}

// Our model of a libcups message's attributes (for a message: every group, in order).
inline Attributes fromCupsAttrs(ipp_t* ipp, bool collection, std::vector<printer::ipp::Group>* groups) {
  Attributes all;
  // Group of the previous attribute; IPP_TAG_ZERO after a separator, so the next attribute opens a
  // new group.
  ipp_tag_t lastGroup = IPP_TAG_ZERO;
  for (ipp_attribute_t* a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
    const char* name = ippGetName(a);
    if (!collection && groups) {
      const ipp_tag_t g = ippGetGroupTag(a);
      // Resetting here keeps two adjacent groups with the same tag apart, as in a Get-Jobs
      // response with one job group per job.
      if (g == IPP_TAG_ZERO || !name) {  // a group separator
        lastGroup = IPP_TAG_ZERO;
        continue;
      }
      if (g != lastGroup || groups->empty()) groups->push_back({static_cast<Tag>(g), {}});
      lastGroup = g;
    }
    Attribute attr;
    attr.name = name ? name : "";
    for (int i = 0; i < ippGetCount(a); ++i) attr.values.push_back(valueFromCups(a, i));
    // The attribute is copied into the current group before being moved into the flat list.
    if (!collection && groups) groups->back().attrs.push_back(attr);
    all.push_back(std::move(attr));
  }
  return all;
}

inline std::vector<printer::ipp::Group> groupsFromCups(ipp_t* ipp) {
  std::vector<printer::ipp::Group> groups;
  fromCupsAttrs(ipp, false, &groups);
  return groups;
}

// The groups of one of our messages as encoding writes them.
inline std::vector<printer::ipp::Group> groupsOf(const Message& m) {
  // Explicit groups are taken as they are; otherwise the operation group comes first even when
  // empty, then job and printer groups only when they hold attributes.
  if (!m.groups.empty()) return m.groups;
  std::vector<printer::ipp::Group> g{{Tag::kOperation, m.operation}};
  if (!m.job.empty()) g.push_back({Tag::kJob, m.job});
  if (!m.printer.empty()) g.push_back({Tag::kPrinter, m.printer});
  return g;
}

}  // namespace cupsoracle
