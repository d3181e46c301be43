/*
 * Renders an Outcome for people and for programs: the text line pads the verdict to a fixed column
 * and quotes any field that is not printable UTF-8, the JSON keeps a fixed key order, and Tally
 * counts outcomes for the summary line and exit code.
 */
#include "verify/report.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"

namespace verify {

namespace {

// The longest verdictText, so every name starts in the same column.
constexpr size_t kVerdictWidth = 24;  // "certificate not matching"

// Walks the text rune by rune; one invalid sequence or non-printing code point makes the whole
// string shown quoted.
bool printable(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const base::Rune r = base::decodeRune(s, i);
    if (!r.valid || !base::isPrint(r.cp)) return false;
    i += r.len;
  }
  return true;
}

std::string shown(const std::string& s) { return printable(s) ? s : base::quote(s); }

// An empty field shows as an em dash, so the columns of a line never collapse.
std::string orDash(const std::string& s) { return s.empty() ? "\u2014" : shown(s); }

std::string_view onlineStatus(OnlineAnswer::Status s) {
  switch (s) {
    case OnlineAnswer::Status::kRegistered: return "registered";
    case OnlineAnswer::Status::kNotRegistered: return "not registered";
    case OnlineAnswer::Status::kUnreachable: return "not checked";
    case OnlineAnswer::Status::kNotAsked: return "not asked";
  }
  return "unknown";
}

}  // namespace

std::string textLine(const Outcome& o) {
  const std::string_view verdict = verdictText(o.verdict());
  std::string line(verdict);
  // Guarded so a longer verdict gets no padding rather than an unsigned wrap; "verified" (8
  // characters) gets 16 spaces.
  line.append(kVerdictWidth > verdict.size() ? kVerdictWidth - verdict.size() : 0, ' ');
  line += fmt::format("  {}  receipt {}  {}", orDash(o.document.empty() ? o.receipt : o.document), orDash(o.receiptID),
                      orDash(o.createdAt));
  // A failed outcome shows why; a verified one shows only what the service said, when it was
  // asked.
  std::string note = o.verified() ? (o.online ? o.online->detail : "") : o.reason();
  if (!note.empty()) line += "  (" + shown(note) + ")";
  return line + "\n";
}

nlohmann::ordered_json toJson(const Outcome& o) {
  nlohmann::ordered_json j;
  j["verdict"] = verdictText(o.verdict());
  j["verified"] = o.verified();
  j["document"] = o.document;
  j["receipt"] = o.receipt;
  j["certificate"] = o.certificate;
  j["receipt_id"] = o.receiptID;
  j["created_at"] = o.createdAt;
  j["sha256"] = o.sha256;
  j["reason"] = o.reason();
  j["checks"] = nlohmann::ordered_json::array();
  for (const Check& c : o.checks) {
    nlohmann::ordered_json cj;
    cj["name"] = c.name;
    cj["ok"] = c.ok;
    cj["detail"] = c.detail;
    j["checks"].push_back(std::move(cj));
  }
  // The "online" key appears only when an online answer was recorded.
  if (o.online) {
    nlohmann::ordered_json on;
    on["status"] = onlineStatus(o.online->status);
    on["detail"] = o.online->detail;
    on["lookup_url"] = o.online->lookupURL;
    on["receipt_ids"] = o.online->receiptIDs;
    j["online"] = std::move(on);
  }
  return j;
}

void Tally::add(const Outcome& o) {
  ++checked;
  if (o.verified()) ++verified;
}

std::string Tally::summaryLine() const {
  return fmt::format("{} document{} checked: {} verified, {} not verified\n", checked, checked == 1 ? "" : "s",
                     verified, checked - verified);
}

}  // namespace verify
