/*
 * Packs a receipt in hand into one compact JSON text and back. The record travels as its own
 * encoded text, so decoding checks it again with parseReceipt, just as a record read from disk is
 * checked.
 */
#include "job/receipt_in_hand.h"

#include <nlohmann/json.hpp>

#include "base/json_out.h"

namespace job {

std::string encodeReceiptInHand(const ReceiptInHand& kept) {
  nlohmann::ordered_json j;
  j["record"] = encodeReceipt(kept.record);
  j["folder"] = kept.folder;
  j["copy"] = kept.copyPath;
  j["record_path"] = kept.recordPath;
  j["stem"] = kept.stem;
  return base::jsonText(j, "");
}

std::optional<ReceiptInHand> decodeReceiptInHand(std::string_view text) {
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto textOf = [&](const char* key) -> std::optional<std::string> {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto record = textOf("record");
  const auto folder = textOf("folder");
  // Only the record and a non-empty folder are required; a missing or non-text copy, record path
  // or stem decodes as empty.
  if (!record || !folder || folder->empty()) return std::nullopt;
  auto parsed = parseReceipt(*record);
  if (!parsed) return std::nullopt;
  return ReceiptInHand{std::move(*parsed), *folder, textOf("copy").value_or(""), textOf("record_path").value_or(""),
                       textOf("stem").value_or("")};
}

}  // namespace job
