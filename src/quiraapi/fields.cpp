/*
 * Tolerant readers for service replies. decodeObject never fails, and field and str turn any
 * mismatch of shape or type into null or empty text. extractQuiraReceipt combines them to take the
 * three receipt facts from the top level first, then from the receipts array.
 */
#include "quiraapi/fields.h"

#include "base/text.h"

namespace quiraapi {

json decodeObject(std::string_view body) {
  json v = json::parse(body, nullptr, /*allow_exceptions=*/false);
  // The parse is retried after replacing invalid UTF-8, so one bad byte does not throw away an
  // otherwise usable reply.
  if (v.is_discarded()) v = json::parse(base::toValidUTF8(body), nullptr, /*allow_exceptions=*/false);
  return v.is_object() ? v : json::object();
}

const json& field(const json& obj, const std::string& key) {
  // The static null lets a missing member be returned by reference without referring to a
  // temporary.
  static const json kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

std::string str(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::string firstNonEmpty(std::initializer_list<std::string> texts) {
  for (const auto& t : texts) {
    if (!t.empty()) return t;
  }
  return "";
}

bool truthy(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // Only these exact texts are false, so "False" or "no" count as true.
    return !(s.empty() || s == "false" || s == "0");
  }
  return false;
}

const json& asSlice(const json& v) {
  static const json kEmpty = json::array();
  return v.is_array() ? v : kEmpty;
}

std::string truncate(std::string_view body) {
  constexpr size_t kMax = 400;
  if (body.size() <= kMax) return std::string(body);
  // Example: a 1000-byte body becomes its first 400 bytes followed by the ellipsis.
  return std::string(body.substr(0, kMax)) + "\u2026";
}

ReceiptFacts extractQuiraReceipt(const json& obj) {
  ReceiptFacts f{
      firstNonEmpty({str(obj, "certificate"), str(obj, "receipt_id")}),
      firstNonEmpty({str(obj, "completedAt"), str(obj, "timestamp"), str(obj, "created_at")}),
      firstNonEmpty({str(obj, "blockHash"), str(obj, "merkle"), str(obj, "blockIndex")}),
  };
  // Elements fill only what the top level left empty, earlier elements first; their
  // created-at order differs from the top level's on purpose.
  for (const json& el : asSlice(field(obj, "receipts"))) {
    // Non-object elements contribute nothing.
    if (!el.is_object()) continue;
    if (f.receiptID.empty()) f.receiptID = firstNonEmpty({str(el, "certificate"), str(el, "receipt_id")});
    if (f.createdAt.empty()) {
      // Example: an element holding both created_at and timestamp yields created_at here, whereas
      // the top level would prefer timestamp.
      f.createdAt = firstNonEmpty({str(el, "completedAt"), str(el, "created_at"), str(el, "timestamp")});
    }
    if (f.merkle.empty()) f.merkle = firstNonEmpty({str(el, "blockHash"), str(el, "merkle"), str(el, "blockIndex")});
  }
  return f;
}

}  // namespace quiraapi
