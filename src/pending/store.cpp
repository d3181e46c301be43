/*
 * Manages the held-job folder: holdJob moves or copies a document in under a fresh time-stamped id
 * and then writes its JSON sidecar, listPending reads the sidecars back and keeps those whose
 * document exists, and removePending deletes the pair. Every path is recomputed from pendingDir on
 * each call, so QUIRA_PENDING_DIR is read anew each time. promptLock uses a file created
 * exclusively in the same folder as a lock between processes, breaking one last modified over
 * twenty minutes ago.
 */
#include "pending/store.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_out.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "platform/crypto.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace pending {


namespace {

constexpr unsigned kDirPerm = 0700;
constexpr unsigned kFilePerm = 0600;
constexpr auto kStaleLock = std::chrono::minutes(20);
constexpr const char* kLockName = ".prompt.lock";

}  // namespace

std::string pendingMeta::pdf() const { return base::joinPath({pendingDir(), ID + ".pdf"}); }
std::string pendingMeta::meta() const { return base::joinPath({pendingDir(), ID + ".json"}); }

std::string pendingDir() {
  // A non-empty override wins outright; an empty value counts as unset.
  if (std::string env = platform::getEnv("QUIRA_PENDING_DIR"); !env.empty()) return env;
  auto cfg = platform::configDir();
  const std::string root = cfg ? *cfg : platform::tempDir();
  return base::joinPath({root, "Quira", "DodurOdodu", "pending"});
}

std::string encodeMeta(const pendingMeta& m) {
  nlohmann::ordered_json j;
  j["id"] = m.ID;
  j["title"] = m.Title;
  j["source"] = m.Source;
  // Empty output fields are left out; decodeMeta then leaves them empty, so the round trip keeps
  // them.
  if (!m.OutDir.empty()) j["outDir"] = m.OutDir;
  if (!m.OutPath.empty()) j["outPath"] = m.OutPath;
  j["reason"] = m.Reason;
  j["created"] = m.Created;
  return base::jsonText(j, "  ");
}

base::Result<pendingMeta> decodeMeta(const std::string& text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return base::errorf("parse sidecar: {}", e.what());
  }
  pendingMeta m;
  // A JSON null document decodes to an all-empty record, which listPending skips for its empty ID.
  if (j.is_null()) return m;
  if (!j.is_object()) return base::Error("parse sidecar: not an object");
  // Names are lower case because keys are compared after asciiLower, so encodeMeta's "outDir"
  // matches "outdir".
  const std::pair<const char*, std::string*> fields[] = {
      {"id", &m.ID},         {"title", &m.Title},   {"source", &m.Source},   {"outdir", &m.OutDir},
      {"outpath", &m.OutPath}, {"reason", &m.Reason}, {"created", &m.Created},
  };
  // A key matches its field exactly or else ignoring letter case; an exact match wins.
  for (const auto& [name, target] : fields) {
    const nlohmann::json* value = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (base::asciiLower(it.key()) != name) continue;
      // Among keys equal ignoring case, an all-lower-case key replaces an earlier match; otherwise
      // the first one found stays.
      if (!value || base::asciiLower(it.key()) == it.key()) value = &it.value();
    }
    // A missing or null field keeps its empty default; any other non-string value fails the whole
    // sidecar.
    if (!value || value->is_null()) continue;
    if (!value->is_string()) return base::errorf("parse sidecar: {} is not a text", name);
    *target = value->get<std::string>();
  }
  return m;
}

base::Result<std::string> newHoldID() {
  unsigned char b[3];
  if (base::Error e = platform::randomBytes(b, sizeof b)) return e;
  // Three random bytes give the six hex digits after the local timestamp.
  return fmt::format("{}-{:02x}{:02x}{:02x}", base::compactLocal(base::Clock::now()), b[0], b[1], b[2]);
}

base::Result<pendingMeta> holdJob(const std::string& pdfPath, const job::stampTarget& target, bool move,
                                  const std::string& source, const base::Error& cause) {
  if (base::Error e = platform::mkdirAll(pendingDir(), kDirPerm)) return e;
  auto id = newHoldID();
  if (!id) return id.error();
  pendingMeta m{.ID = *id,
                .Title = target.Title,
                .Source = source,
                .OutDir = target.OutDir,
                .OutPath = target.OutPath,
                .Reason = cause.message(),
                .Created = base::rfc3339Local(base::Clock::now())};
  // The document goes in before its sidecar, and listPending ignores a sidecar whose document is
  // missing.
  if (base::Error e = moveOrCopy(pdfPath, m.pdf(), move)) return e;
  (void)platform::setPermissions(m.pdf(), kFilePerm);
  auto f = platform::File::open(m.meta(), platform::File::Mode::Truncate, kFilePerm);
  if (!f) return f.error();
  if (base::Error e = f->write(encodeMeta(m))) {
    (void)f->close();
    return e;
  }
  if (base::Error e = f->close()) return e;
  return m;
}

base::Error moveOrCopy(const std::string& src, const std::string& dst, bool move) {
  // A failed or unrequested rename falls through to the copy; a successful one needs nothing more.
  if (move && !platform::renameFile(src, dst)) return {};
  auto in = platform::File::open(src, platform::File::Mode::Read);
  if (!in) return in.error();
  // Exclusive creation fails the call on an existing destination before any byte is copied.
  auto out = platform::File::open(dst, platform::File::Mode::CreateExclusive, kFilePerm);
  if (!out) return out.error();
  std::string buf(64 * 1024, '\0');
  base::Error copyErr;
  for (;;) {
    auto n = in->read(buf.data(), buf.size());
    if (!n) {
      copyErr = n.error();
      break;
    }
    if (*n == 0) break;
    if (base::Error e = out->write(std::string_view(buf.data(), *n))) {
      copyErr = e;
      break;
    }
  }
  // A partial copy is closed and deleted so no truncated document stays at dst; the source is
  // untouched.
  if (copyErr) {
    (void)out->close();
    (void)platform::removePath(dst);
    return copyErr;
  }
  if (base::Error e = out->close()) return e;
  (void)in->close();
  if (move) (void)platform::removePath(src);  // the copy is complete; a source that cannot be deleted stays
  return {};
}

std::vector<pendingMeta> listPending() {
  std::vector<pendingMeta> out;
  const std::string dir = pendingDir();
  auto entries = platform::readDir(dir);
  // A missing or unreadable folder gives an empty list, not an error.
  if (!entries) return out;
  for (const platform::DirEntry& e : *entries) {
    if (!base::hasSuffix(e.name, ".json")) continue;
    auto text = platform::readFile(base::joinPath({dir, e.name}));
    if (!text) continue;
    auto m = decodeMeta(*text);
    if (!m || m->ID.empty()) continue;
    // A sidecar whose document is gone is skipped, not deleted.
    if (!platform::fileStatus(m->pdf())) continue;
    out.push_back(std::move(*m));
  }
  // IDs start with the local timestamp, so this text order is oldest first.
  std::sort(out.begin(), out.end(), [](const pendingMeta& a, const pendingMeta& b) { return a.ID < b.ID; });
  return out;
}

void removePending(const pendingMeta& m) {
  (void)platform::removePath(m.pdf());
  (void)platform::removePath(m.meta());
}

PromptLock promptLock() {
  const std::string dir = pendingDir();
  (void)platform::mkdirAll(dir, kDirPerm);
  const std::string path = base::joinPath({dir, kLockName});
  // Two attempts: the first may find a stale lock and delete it, the second then tries the
  // creation again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto f = platform::File::open(path, platform::File::Mode::CreateExclusive, kFilePerm);
    // The file's existence is the lock; the process id and time written into it are not read back
    // here, and their failure is ignored.
    if (f) {
      (void)f->write(fmt::format("{} {}\n", platform::processId(), base::rfc3339Local(base::Clock::now())));
      (void)f->close();
      return {[path] { (void)platform::removePath(path); }, true};
    }
    auto st = platform::fileStatus(path);
    // A lock that cannot be stat-ed, or was modified within twenty minutes, ends the attempts
    // unacquired; only an older one is removed and retried.
    if (!st || std::chrono::system_clock::now() - st->modTime <= kStaleLock) break;
    (void)platform::removePath(path);
  }
  // The no-op release lets callers call release whether or not the lock was acquired.
  return {[] {}, false};
}

}  // namespace pending
