/*
 * Reads and writes the receipt record's JSON text. parseReceipt first demands every text member
 * and a whole-number byte_length, then normalises and checks the values in turn, stopping at the
 * first failure with an error naming the member. The copy's and certificate's names must be
 * sibling names, and those errors wrap kErrOutsideFolder.
 */
#include "job/receipt_record.h"

#include <nlohmann/json.hpp>

#include "base/json_out.h"
#include "base/quote.h"
#include "base/text.h"

namespace job {

namespace {

using nlohmann::json;

// Every member a stamp job writes, each a text except "byte_length".
constexpr const char* kTextMembers[] = {
    "base_url",  "certificate_pdf", "channel",    "created_at", "document_name", "helper_version", "merkle",
    "multihash", "original_file",   "receipt_id", "saved_at",   "sha256",        "status",
};

// Only lower-case digits pass, which holds for sha256 because parseReceipt lowers it before
// calling this.
bool isHex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A JSON number with a whole, non-negative value that a 64-bit integer holds exactly.
bool wholeNumber(const json& v, long long& out) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    if (v.is_number_integer() && v.get<long long>() < 0) return false;
    out = v.get<long long>();
    return true;
  }
  // A float such as 1024.0 counts and 1024.5 does not; the bound 2^53 keeps the cast to long long
  // exact and in range.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d < 0 || d > 9007199254740992.0 || d != static_cast<double>(static_cast<long long>(d))) return false;
    out = static_cast<long long>(d);
    return true;
  }
  return false;
}

base::Error outside(const char* member, const std::string& name) {
  return base::wrapf(kErrOutsideFolder, "\"{}\" names a path outside the receipt's folder: {}", member,
                     base::quote(name));
}

}  // namespace

const base::Error kErrOutsideFolder("a path outside the receipt's folder");

bool isSiblingName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end at it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // A name like "C:x" is refused though it has no separator, since Windows resolves it against
  // drive C's current folder rather than this one.
  const bool drive =
      name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return !drive;
}

base::Result<ReceiptRecord> parseReceipt(std::string_view text) {
  const json obj = json::parse(text, nullptr, false);
  if (obj.is_discarded()) return base::Error("not JSON");
  if (!obj.is_object()) return base::Error("not a JSON object");
  // All thirteen text members are checked before any is read, so each obj[...] read below finds
  // its member present and a string.
  for (const char* key : kTextMembers) {
    auto it = obj.find(key);
    if (it == obj.end()) return base::errorf("no \"{}\"", key);
    if (!it->is_string()) return base::errorf("\"{}\" is not a text", key);
  }
  ReceiptRecord r;
  auto length = obj.find("byte_length");
  if (length == obj.end()) return base::Error("no \"byte_length\"");
  if (!wholeNumber(*length, r.byteLength)) return base::Error("\"byte_length\" is not a whole number of bytes");

  // Surrounding blanks and upper-case digits are forgiven: " ABCD..." becomes "abcd..." before the
  // 64-digit check.
  r.sha256 = base::asciiLower(base::trimSpace(obj["sha256"].get<std::string>()));
  if (!isHex64(r.sha256)) return base::Error("\"sha256\" is not 64 hexadecimal digits");
  r.multihash = obj["multihash"].get<std::string>();
  r.receiptID = obj["receipt_id"].get<std::string>();
  if (base::trimSpace(r.receiptID).empty()) return base::Error("\"receipt_id\" is empty");
  // Only "ok" passes, and r.status keeps its default "ok", so a parsed record always carries that
  // status.
  if (const std::string status = obj["status"].get<std::string>(); status != "ok") {
    return base::errorf("\"status\" is {}, not \"ok\"", base::quote(status));
  }
  r.createdAt = obj["created_at"].get<std::string>();
  r.channel = obj["channel"].get<std::string>();
  r.baseUrl = obj["base_url"].get<std::string>();
  r.documentName = obj["document_name"].get<std::string>();
  r.helperVersion = obj["helper_version"].get<std::string>();
  r.merkle = obj["merkle"].get<std::string>();
  r.savedAt = obj["saved_at"].get<std::string>();
  // The blake3 members are optional: when absent or not a text, they stay empty.
  if (auto b = obj.find("blake3"); b != obj.end() && b->is_string()) r.blake3 = b->get<std::string>();
  if (auto b = obj.find("blake3_multihash"); b != obj.end() && b->is_string())
    r.blake3Multihash = b->get<std::string>();
  r.originalFile = obj["original_file"].get<std::string>();
  if (!isSiblingName(r.originalFile)) return outside("original_file", r.originalFile);
  r.certificatePDF = obj["certificate_pdf"].get<std::string>();
  if (!isSiblingName(r.certificatePDF)) return outside("certificate_pdf", r.certificatePDF);
  return r;
}

std::string encodeReceipt(const ReceiptRecord& r) {
  nlohmann::json j = {
      {"base_url", r.baseUrl},
      {"byte_length", r.byteLength},
      {"certificate_pdf", r.certificatePDF},
      {"channel", r.channel},
      {"created_at", r.createdAt},
      {"document_name", r.documentName},
      {"helper_version", r.helperVersion},
      {"merkle", r.merkle},
      {"multihash", r.multihash},
      {"original_file", r.originalFile},
      {"receipt_id", r.receiptID},
      {"saved_at", r.savedAt},
      {"sha256", r.sha256},
      {"status", r.status},
  };
  // Empty blake3 members are left out, and parseReceipt reads an absent one as empty, so a round
  // trip keeps them as they were.
  if (!r.blake3.empty()) j["blake3"] = r.blake3;
  if (!r.blake3Multihash.empty()) j["blake3_multihash"] = r.blake3Multihash;
  return base::jsonText(j, "  ");
}

}  // namespace job
