/*
 * Loads and saves the signing key and loads the account token from files in folders::userDir().
 * noteKeyUse stores the digest of a refused key, and keyRefusedAtLastUse compares it with whatever
 * key loads now, so a key replaced since then never matches.
 */
#include "auth/credentials.h"

#include <map>

#include "base/paths.h"
#include "base/text.h"
#include "folders/folders.h"
#include "hash/hash.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "textio/lines.h"

namespace auth {

base::Result<std::string> loadRArezuToken() {
  // A variable holding only white space counts as unset and falls through to the file.
  if (std::string env = base::trimSpace(platform::getEnv("RAREZU_TOKEN")); !env.empty()) return env;
  auto dir = folders::userDir();
  if (!dir) return base::errorf("no rArezu- token (set RAREZU_TOKEN; {})", dir.error());
  const std::string path = base::joinPath({*dir, "rarezu-token"});
  if (auto text = platform::readFile(path)) {
    if (std::string key = base::trimSpace(*text); !key.empty()) return key;
  }
  return base::errorf("no rArezu- token (set RAREZU_TOKEN or create {})", path);
}

base::Result<std::string> loadQuiraJwt() {
  auto dir = folders::userDir();
  if (!dir) return dir.error();
  const std::string path = base::joinPath({*dir, "auth.properties"});
  auto file = platform::File::open(path, platform::File::Mode::kRead);
  if (!file) return base::wrapf(file.error(), "open {}: {}", path, file.error());
  std::map<std::string, std::string> values;
  textio::LineReader lines(*file);
  std::string line;
  while (lines.next(line)) {
    const std::string t = base::trimSpace(line);
    if (t.empty() || t[0] == '#') continue;
    // The split uses the untrimmed line and trims each side afterwards; a later line with the same
    // name overwrites an earlier one.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[base::trimSpace(line.substr(0, eq))] = base::trimSpace(line.substr(eq + 1));
  }
  if (lines.error()) return lines.error();
  // The first non-empty value in this order wins, whatever order the file lists them in.
  for (const char* key : {"access_token", "auth_token", "id_token"}) {
    if (auto it = values.find(key); it != values.end() && !it->second.empty()) return it->second;
  }
  return base::errorf("no access_token/auth_token/id_token in {}", path);
}

base::Error saveRArezuToken(const std::string& key) {
  const std::string k = base::trimSpace(key);
  if (k.empty()) return base::Error("empty token");
  if (!isSigningKey(k)) {
    return base::Error("token should start with rArezu- (or legacy key-)");
  }
  auto dir = folders::userDir();
  if (!dir) return dir.error();
  // The folder is created owner-only before the owner-only file replaces the old key.
  if (base::Error e = platform::mkdirAll(*dir, 0700)) return e;
  return platform::replaceFile(base::joinPath({*dir, "rarezu-token"}), k + "\n", 0600);
}

namespace {

constexpr const char* kRefusedMark = "rarezu-token.refused";

base::Result<std::string> refusedMarkPath() {
  auto dir = folders::userDir();
  if (!dir) return dir.error();
  return base::joinPath({*dir, kRefusedMark});
}

}  // namespace

// A refused use writes the digest of the trimmed key; an accepted one removes the mark only when
// it exists.
void noteKeyUse(const std::string& key, bool refused) {
  auto path = refusedMarkPath();
  if (!path) return;
  if (refused) {
    (void)platform::mkdirAll(base::dirName(*path), 0700);
    (void)platform::replaceFile(*path, hash::textSha256(base::trimSpace(key)) + "\n", 0600);
  } else if (platform::fileStatus(*path)) {
    (void)platform::removePath(*path);
  }
}

bool keyRefusedAtLastUse() {
  auto key = loadRArezuToken();
  auto path = refusedMarkPath();
  if (!key || !path) return false;
  auto mark = platform::readFile(*path);
  // loadRArezuToken already trims, so the same key hashes to the stored digest.
  return mark && base::trimSpace(*mark) == hash::textSha256(*key);
}

bool isSigningKey(const std::string& t) { return base::hasPrefix(t, "rArezu-") || base::hasPrefix(t, "key-"); }

std::string maskKey(const std::string& key) {
  const std::string k = base::trimSpace(key);
  // A 20-byte key keeps bytes 0–6 and 16–19, giving 14 characters.
  if (k.size() > 12) return k.substr(0, 7) + "..." + k.substr(k.size() - 4);
  return "***";
}

}  // namespace auth
