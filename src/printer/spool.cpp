/*
 * Turns received documents into JSON records beside them in the spool folder, and turns those
 * records back into documents when the helper starts. writeSpoolRecord, keepReceiptInSpoolRecord
 * and removeSpoolRecord follow one document through its life, each working on the record path kept
 * in doc.record. recoverSpool walks the folder, clears crash leftovers and returns what still
 * needs processing. Records hold only the document's base name, so decoding rebuilds the path
 * inside the folder it is given.
 */
#include "printer/spool.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_out.h"
#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "vlog/vlog.h"

namespace printer {

namespace {

// A record's name is its document's name plus this suffix; recovery finds records by it.
constexpr std::string_view kRecordSuffix = ".job.json";

// Arrival time is stored as whole nanoseconds since the epoch so it passes through JSON as an
// integer.
long long sinceEpochNanos(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string encodeRecord(const ReceivedDocument& doc) {
  nlohmann::ordered_json j;
  j["document"] = base::baseName(doc.path);
  j["id"] = doc.id;
  j["source"] = doc.source;
  j["title"] = doc.title;
  j["user"] = doc.user;
  j["format"] = doc.format;
  j["bytes"] = doc.bytes;
  j["received"] = sinceEpochNanos(doc.received);
  // Left out when empty, so a record written before the service answered has no receipt key.
  if (!doc.receipt.empty()) j["receipt"] = doc.receipt;
  return base::jsonText(j, "  ");
}

base::Result<ReceivedDocument> decodeRecord(const std::string& spoolDir, const std::string& text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return base::errorf("parse: {}", e.what());
  }
  if (!j.is_object()) return base::Error("parse: not an object");
  ReceivedDocument doc;
  // A missing key or a non-string value leaves its field empty rather than failing the record.
  for (const auto& [key, target] :
       std::initializer_list<std::pair<const char*, std::string*>>{{"id", &doc.id},
                                                                   {"source", &doc.source},
                                                                   {"title", &doc.title},
                                                                   {"user", &doc.user},
                                                                   {"format", &doc.format},
                                                                   {"receipt", &doc.receipt}}) {
    const auto it = j.find(key);
    if (it != j.end() && it->is_string()) *target = it->get<std::string>();
  }
  const auto name = j.find("document");
  if (name == j.end() || !name->is_string()) return base::Error("no document named");
  // Names with a folder part, such as "x/doc.pdf", fail the check below because their base name
  // differs; "." and ".." are refused as well.
  const std::string file = name->get<std::string>();
  // The record names a file of its own folder, nothing else.
  if (file.empty() || file != base::baseName(file) || file == "." || file == "..") {
    return base::errorf("document name {} leaves the spool", base::quote(file));
  }
  doc.path = base::joinPath({spoolDir, file});
  if (const auto b = j.find("bytes"); b != j.end() && b->is_number_integer()) doc.bytes = b->get<int64_t>();
  if (const auto r = j.find("received"); r != j.end() && r->is_number_integer()) {
    doc.received =
        TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(r->get<long long>())));
  }
  return doc;
}

}  // namespace

base::Result<platform::FileLock> lockSpool(const std::string& spoolDir) {
  // Hidden, so recovery and the spool's size pass it by.
  return platform::tryLockFile(base::joinPath({spoolDir, ".in-use.lock"}));
}

std::string spoolRecordPath(const std::string& documentPath) { return documentPath + std::string(kRecordSuffix); }

base::Error writeSpoolRecord(ReceivedDocument& doc) {
  const std::string path = spoolRecordPath(doc.path);
  if (auto e = platform::replaceFile(path, encodeRecord(doc), 0600)) return e;
  // Set only after the write succeeded, so a failed write leaves the document without a record to
  // rewrite or remove.
  doc.record = path;
  return {};
}

base::Error keepReceiptInSpoolRecord(const ReceivedDocument& doc, const std::string& receipt) {
  if (doc.record.empty()) return base::Error("the document has no spool record");
  // A copy, so the caller's document stays unchanged while every field is written again with the
  // new receipt.
  ReceivedDocument kept = doc;
  kept.receipt = receipt;
  return platform::replaceFile(doc.record, encodeRecord(kept), 0600);
}

void removeSpoolRecord(const ReceivedDocument& doc) {
  if (doc.record.empty()) return;
  // A record that is already gone counts as removed; any other failure is only logged.
  if (auto e = platform::removePath(doc.record); e && !platform::isNotExistError(e)) {
    vlog::JobLog(doc.id).error("ipp: remove spool record: {}", e);
  }
}

std::vector<ReceivedDocument> recoverSpool(const std::string& spoolDir) {
  std::vector<ReceivedDocument> found;
  auto entries = platform::readDir(spoolDir);
  if (!entries) return found;
  for (const platform::DirEntry& e : *entries) {
    // Hidden .tmp files are cleared first; every other hidden name, the lock file among them, is
    // skipped below.
    if (!e.isDir && base::hasPrefix(e.name, ".") && base::hasSuffix(e.name, ".tmp")) {
      (void)platform::removePath(base::joinPath({spoolDir, e.name}));  // a record write a crash cut short
      continue;
    }
    if (e.isDir || !base::hasSuffix(e.name, kRecordSuffix) || base::hasPrefix(e.name, ".")) continue;
    const std::string record = base::joinPath({spoolDir, e.name});
    auto text = platform::readFile(record);
    auto doc = text ? decodeRecord(spoolDir, *text) : base::Result<ReceivedDocument>(text.error());
    if (!doc) {
      vlog::error("ipp: spool record {} unreadable ({}); its document stays", base::quote(record), doc.error());
      (void)platform::removePath(record);
      continue;
    }
    auto info = platform::linkStatus(doc->path);
    if (!info || !info->isRegular) {
      (void)platform::removePath(record);  // finished: the processor took its document
      continue;
    }
    if (info->size == 0) {
      // A claim cut short before its document moved in: the document is still where it
      // was (no received document is empty), and the empty file only held its name.
      (void)platform::removePath(doc->path);
      (void)platform::removePath(record);
      continue;
    }
    // An empty id gets a fresh job id, and the size on disk replaces the one recorded.
    if (doc->id.empty()) doc->id = vlog::newJobId("ipp").id();
    doc->bytes = info->size;
    doc->record = record;
    found.push_back(std::move(*doc));
  }
  // Records without a received time all sit at the epoch and so come first; equal times are
  // ordered by path, which keeps the order fixed.
  std::stable_sort(found.begin(), found.end(), [](const ReceivedDocument& a, const ReceivedDocument& b) {
    return a.received != b.received ? a.received < b.received : a.path < b.path;
  });
  return found;
}

}  // namespace printer
