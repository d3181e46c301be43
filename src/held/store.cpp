/*
 * Keeps held jobs as files in the per-user folder. Each job is a PDF plus a JSON sidecar, both
 * named by a hold id built from the local time and three random bytes. holdJob and holdReceipt
 * fill a HeldJob from the stamp target and pass it to place, which creates the folder, writes the
 * sidecar and then places the document. listHeld rebuilds the job list from the sidecars on every
 * call; rewriteSidecar and removeHeld act on the jobs it returns.
 */
#include "held/store.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>

#include "base/json_out.h"
#include "base/paths.h"
#include "base/text.h"
#include "folders/folders.h"
#include "platform/crypto.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "textio/timefmt.h"

namespace held {

namespace {

constexpr unsigned kDirPerm = 0700;
constexpr unsigned kFilePerm = 0600;

// Gives the document the name `dst`: renamed when `move` allows, else copied under a hidden
// name first, so that `dst` never shows half a document to a lister in another process.
base::Error placeDocument(const std::string& src, const std::string& dst, bool move) {
  // renameFile returns an empty error on success, so a successful rename finishes here. A failed
  // rename, or a request to copy, falls through to copying.
  if (move && !platform::renameFile(src, dst)) return {};
  // For a dst of "dir/X.pdf", the copy goes to "dir/.X.pdf.part", and only the final rename gives
  // it the listed name.
  const std::string part = base::joinPath({base::dirName(dst), "." + base::baseName(dst) + ".part"});
  if (base::Error e = moveOrCopy(src, part, false)) return e;
  if (base::Error e = platform::renameFile(part, dst)) {
    (void)platform::removePath(part);
    return e;
  }
  if (move) (void)platform::removePath(src);  // the copy is complete; a source that cannot be deleted stays
  return {};
}

}  // namespace

// All three paths are built from the id, which is why listHeld and rewriteSidecar check isHoldID
// before using it.
std::string HeldJob::pdf() const { return base::joinPath({heldJobsDir(), id + ".pdf"}); }
std::string HeldJob::meta() const { return base::joinPath({heldJobsDir(), id + ".json"}); }
std::string HeldJob::claimFile() const { return base::joinPath({heldJobsDir(), "." + id + ".claim"}); }

std::string heldJobsDir() { return folders::heldJobsDir(); }

std::string encodeMeta(const HeldJob& m) {
  nlohmann::ordered_json j;
  j["id"] = m.id;
  j["title"] = m.title;
  j["source"] = m.source;
  if (!m.outDir.empty()) j["outDir"] = m.outDir;
  if (!m.outPath.empty()) j["outPath"] = m.outPath;
  j["reason"] = m.reason;
  j["created"] = m.created;
  if (m.reservedNumber > 0) j["reservedNumber"] = m.reservedNumber;
  if (!m.receipt.empty()) {
    // The receipt text goes in as a JSON object, not a quoted string, and is parsed with
    // exceptions turned off.
    j["receipt"] = nlohmann::ordered_json::parse(m.receipt, nullptr, false);
    j["resultsFolder"] = m.resultsFolder;
    j["copyPath"] = m.copyPath;
    j["recordPath"] = m.recordPath;
    j["stem"] = m.stem;
  }
  return base::jsonText(j, "  ");
}

base::Result<HeldJob> decodeMeta(const std::string& text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return base::errorf("parse sidecar: {}", e.what());
  }
  HeldJob m;
  // A sidecar holding only null decodes to an empty job; listHeld then drops it because its empty
  // id is not a hold id.
  if (j.is_null()) return m;
  if (!j.is_object()) return base::Error("parse sidecar: not an object");
  const std::pair<const char*, std::string*> fields[] = {
      {"id", &m.id},
      {"title", &m.title},
      {"source", &m.source},
      {"outdir", &m.outDir},
      {"outpath", &m.outPath},
      {"reason", &m.reason},
      {"created", &m.created},
      {"resultsfolder", &m.resultsFolder},
      {"copypath", &m.copyPath},
      {"recordpath", &m.recordPath},
      {"stem", &m.stem},
  };
  // A key matches its field exactly or else ignoring letter case; an exact match wins.
  for (const auto& [name, target] : fields) {
    const nlohmann::json* value = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Keys are compared in lower case, so "outDir", "OutDir" and "outdir" all match. When
      // several keys match, the all-lower-case one wins; otherwise the first one seen is used.
      if (base::asciiLower(it.key()) != name) continue;
      if (!value || base::asciiLower(it.key()) == it.key()) value = &it.value();
    }
    // A missing or null field keeps its empty default. Any other value that is not text rejects
    // the whole sidecar.
    if (!value || value->is_null()) continue;
    if (!value->is_string()) return base::errorf("parse sidecar: {} is not a text", name);
    *target = value->get<std::string>();
  }
  // reservedNumber matches only its exact spelling, and a value that is not an integer is ignored.
  // It is clamped to 0..1048576, so -5 becomes 0.
  if (auto n = j.find("reservedNumber"); n != j.end() && n->is_number_integer()) {
    m.reservedNumber = static_cast<int>(std::clamp<long long>(n->get<long long>(), 0, 1 << 20));
  }
  // Only an object is kept as the receipt. It is stored back as text, which receiptInHand parses
  // later.
  if (auto r = j.find("receipt"); r != j.end() && r->is_object()) m.receipt = r->dump();
  return m;
}

bool isHoldID(std::string_view id) {
  // regex_match must match the whole text: 8 digits, "-", 6 digits, "-", then 6 lower-case hex
  // digits, 22 characters in all.
  static const std::regex kForm(R"([0-9]{8}-[0-9]{6}-[0-9a-f]{6})");
  return std::regex_match(id.begin(), id.end(), kForm);
}

base::Result<std::string> newHoldID() {
  unsigned char b[3];
  if (base::Error e = platform::randomBytes(b, sizeof b)) return e;
  // Each random byte gives two hex digits, so 0x0a, 0xff, 0x03 become "0aff03", the last part that
  // isHoldID expects.
  return fmt::format("{}-{:02x}{:02x}{:02x}", textio::compactLocal(std::chrono::system_clock::now()), b[0], b[1], b[2]);
}

namespace {

base::Result<HeldJob> place(HeldJob m, const std::string& pdfPath, bool move) {
  if (base::Error e = platform::mkdirAll(heldJobsDir(), kDirPerm)) return e;
  auto id = newHoldID();
  if (!id) return id.error();
  m.id = *id;
  m.created = textio::rfc3339Local(std::chrono::system_clock::now());
  // The sidecar comes first: it is listed only once the document has its name beside it, so
  // a crash between the two steps leaves the document with the caller, never unlisted in
  // the folder. Without a document the sidecar goes again.
  if (base::Error e = platform::replaceFile(m.meta(), encodeMeta(m), kFilePerm)) return e;
  if (base::Error e = placeDocument(pdfPath, m.pdf(), move)) {
    (void)platform::removePath(m.meta());
    return e;
  }
  (void)platform::setPermissions(m.pdf(), kFilePerm);
  return m;
}

HeldJob fromTarget(const job::StampTarget& target, const std::string& source, const base::Error& cause) {
  return HeldJob{.title = target.title,
                 .source = source,
                 .outDir = target.outDir,
                 .outPath = target.outPath,
                 .reason = cause.message(),
                 .reservedNumber = target.reservedNumber};
}

}  // namespace

base::Result<HeldJob> holdJob(const std::string& pdfPath, const job::StampTarget& target, bool move,
                              const std::string& source, const base::Error& cause) {
  HeldJob m = fromTarget(target, source, cause);
  // When a NoReceipt failure has already reserved a number, that number replaces the target's.
  if (const auto* none = base::as<job::NoReceipt>(cause); none && none->reservedNumber > 0) {
    m.reservedNumber = none->reservedNumber;
  }
  return place(std::move(m), pdfPath, move);
}

base::Result<HeldJob> holdReceipt(const std::string& pdfPath, const job::StampTarget& target, bool move,
                                  const std::string& source, const base::Error& cause, const job::ReceiptInHand& kept) {
  HeldJob m = fromTarget(target, source, cause);
  m.receipt = job::encodeReceipt(kept.record);
  m.resultsFolder = kept.folder;
  m.copyPath = kept.copyPath;
  m.recordPath = kept.recordPath;
  m.stem = kept.stem;
  return place(std::move(m), pdfPath, move);
}

std::optional<job::ReceiptInHand> receiptInHand(const HeldJob& m) {
  if (m.receipt.empty()) return std::nullopt;
  auto record = job::parseReceipt(m.receipt);
  if (!record) return std::nullopt;
  return job::ReceiptInHand{*record, m.resultsFolder, m.copyPath, m.recordPath, m.stem};
}

base::Error moveOrCopy(const std::string& src, const std::string& dst, bool move) {
  if (move && !platform::renameFile(src, dst)) return {};
  auto in = platform::File::open(src, platform::File::Mode::kRead);
  if (!in) return in.error();
  // Exclusive creation fails when dst already exists, so an existing file is never overwritten.
  auto out = platform::File::open(dst, platform::File::Mode::kCreateExclusive, kFilePerm);
  if (!out) return out.error();
  if (auto copied = out->copyFrom(*in); !copied) {
    (void)out->close();
    (void)platform::removePath(dst);
    return copied.error();
  }
  // The output's close is checked because a write can still fail there; the result of closing the
  // input is not used.
  if (base::Error e = out->close()) return e;
  (void)in->close();
  if (move) (void)platform::removePath(src);  // the copy is complete; a source that cannot be deleted stays
  return {};
}

std::vector<HeldJob> listHeld() {
  std::vector<HeldJob> out;
  const std::string dir = heldJobsDir();
  auto entries = platform::readDir(dir);
  if (!entries) return out;
  for (const platform::DirEntry& e : *entries) {
    if (!base::hasSuffix(e.name, ".json")) continue;
    auto text = platform::readFile(base::joinPath({dir, e.name}));
    if (!text) continue;
    auto m = decodeMeta(*text);
    // The id names both files: anything but a hold id could lead outside the folder.
    if (!m || !isHoldID(m->id)) continue;
    // A sidecar whose document is missing, or not yet placed while place() runs, is skipped.
    if (!platform::fileStatus(m->pdf())) continue;
    out.push_back(std::move(*m));
  }
  // Ids start with the local time, so sorting by id puts the oldest jobs first. Jobs from the same
  // second are ordered by their random suffixes.
  std::sort(out.begin(), out.end(), [](const HeldJob& a, const HeldJob& b) { return a.id < b.id; });
  return out;
}

base::Error rewriteSidecar(const HeldJob& m) {
  if (!isHoldID(m.id)) return base::errorf("not a hold id: {}", m.id);
  return platform::replaceFile(m.meta(), encodeMeta(m), kFilePerm);
}

// The document goes first; if the sidecar then stays behind, listHeld skips it because its
// document is gone.
void removeHeld(const HeldJob& m) {
  (void)platform::removePath(m.pdf());
  (void)platform::removePath(m.meta());
}

}  // namespace held
