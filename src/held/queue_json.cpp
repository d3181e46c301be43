/*
 * Turns a tray snapshot, and for the queue document also a list of held jobs, into indented JSON
 * with keys in insertion order. Both functions take the snapshot's texts as given; the queue
 * document also reads the folder path again from heldJobsDir.
 */
#include "held/queue_json.h"

#include <nlohmann/json.hpp>

#include "base/json_out.h"
#include "statustext/statustext.h"

namespace held {

std::string encodeTraySnapJSON(const TraySnap& s) {
  nlohmann::ordered_json j;
  j["headline"] = s.headline;
  j["detail"] = s.detail;
  j["held"] = s.held;
  j["keyOk"] = s.keyOk;
  j["keyRefused"] = s.keyRefused;
  j["helperUp"] = s.helperUp;
  // Empty address and URLs are left out instead of being written as empty strings, so a reader can
  // test for the key.
  if (!s.addr.empty()) j["addr"] = s.addr;
  if (!s.queueUrl.empty()) j["queueUrl"] = s.queueUrl;
  if (!s.health.empty()) j["healthUrl"] = s.health;
  j["version"] = s.version;
  j["folder"] = s.folder;
  j["note"] = s.note;
  return base::jsonText(j, "  ");
}

base::Result<std::string> encodeHeldJSON(const std::vector<HeldJob>& jobs, const TraySnap& s) {
  try {
    nlohmann::ordered_json j;
    j["headline"] = s.headline;
    j["detail"] = s.detail;
    // The state reads ready only when nothing is held and the key loads; one held job, or a key
    // that fails, gives the pending state.
    j["state"] = (jobs.empty() && s.keyOk) ? statustext::kPrinterReady : statustext::kPendingReceipt;
    j["folder"] = heldJobsDir();
    j["count"] = jobs.size();
    j["keyOk"] = s.keyOk;
    j["helperUp"] = s.helperUp;
    if (!s.queueUrl.empty()) j["queueUrl"] = s.queueUrl;
    j["note"] = kEvidenceNote;
    auto rows = nlohmann::ordered_json::array();
    for (const auto& m : jobs) {
      nlohmann::ordered_json r;
      r["holdId"] = m.id;
      r["title"] = m.title.empty() ? "(untitled)" : m.title;
      if (!m.source.empty()) r["source"] = m.source;
      r["state"] = statustext::kPendingReceipt;
      if (!m.reason.empty()) r["reason"] = m.reason;
      r["created"] = m.created;
      rows.push_back(std::move(r));
    }
    j["jobs"] = std::move(rows);
    return base::jsonText(j, "  ");
  } catch (const std::exception& e) {
    return base::errorf("encode queue: {}", e.what());
  }
}

}  // namespace held
