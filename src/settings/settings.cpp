#include "settings/settings.h"

#include "base/json_out.h"
#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "folders/folders.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace settings {

namespace {

// What one settings file says; a field is set only when the file holds that key.
struct FileSettings {
  std::optional<std::string> openOnComplete;
  std::optional<std::string> logLevel;
  std::optional<bool> promptForFilename;
};

// The file's text as JSON reads it: without a leading byte-order mark, and each invalid
// UTF-8 byte read as U+FFFD (as the conventional decoder does), so that one stray byte
// neither hides the file's settings nor makes a rewrite drop its other keys.
std::string jsonSource(std::string text) {
  if (base::hasPrefix(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  return base::toValidUTF8(text);
}

// A JSON object read from a file, members in document order; nothing when the file is
// missing, unreadable or not a JSON object.
std::optional<nlohmann::ordered_json> readObject(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text) return std::nullopt;
  auto doc = nlohmann::ordered_json::parse(jsonSource(*text), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return base::toLower(a) == base::toLower(b); }

// Decodes like a record with three fields: keys match exactly or ignoring case, null
// leaves a field alone, and a value of the wrong type makes the whole file unreadable.
std::optional<FileSettings> readSettingsFile(const std::string& path) {
  auto doc = readObject(path);
  if (!doc) return std::nullopt;
  FileSettings fs;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const auto& v = it.value();
    if (sameIgnoringCase(it.key(), "openOnComplete")) {
      if (v.is_null()) continue;
      if (!v.is_string()) return std::nullopt;
      fs.openOnComplete = v.get<std::string>();
    } else if (sameIgnoringCase(it.key(), "logLevel")) {
      if (v.is_null()) continue;
      if (!v.is_string()) return std::nullopt;
      fs.logLevel = v.get<std::string>();
    } else if (sameIgnoringCase(it.key(), "promptForFilename")) {
      if (v.is_null()) continue;
      if (!v.is_boolean()) return std::nullopt;
      fs.promptForFilename = v.get<bool>();
    }
  }
  return fs;
}

// The empty text without a home folder, so the state is neither read nor written anywhere.
std::string statePath() {
  const std::string settingsFile = folders::userSettingsFile();
  if (settingsFile.empty()) return "";
  return base::joinPath({base::dirName(settingsFile), "state.json"});
}

}  // namespace

std::string normalizeOpen(const std::string& word) {
  const std::string w = base::toLower(base::trimSpace(word));
  for (const char* v : {"folder", "show", "finder", "reveal", "explorer"}) {
    if (w == v) return "folder";
  }
  for (const char* v : {"pdf", "open", "file"}) {
    if (w == v) return "pdf";
  }
  for (const char* v : {"none", "0", "no", "off", "false"}) {
    if (w == v) return "none";
  }
  return "";
}

std::optional<bool> parseBool(const std::string& word) {
  const std::string w = base::toLower(base::trimSpace(word));
  if (w == "1" || w == "on" || w == "yes" || w == "true") return true;
  if (w == "0" || w == "no" || w == "off" || w == "false") return false;
  return std::nullopt;
}

bool prompt(const Settings& s) { return s.promptForFilename.value_or(true); }

Loaded load() {
  Loaded out{Settings{}, "default"};
  const std::string machineFile = folders::machineSettingsFile(), userFile = folders::userSettingsFile();
  const auto machine = readSettingsFile(machineFile);
  const auto user = readSettingsFile(userFile);
  for (const auto& [file, path] : {std::pair{&machine, &machineFile}, std::pair{&user, &userFile}}) {
    if (!*file || !(*file)->openOnComplete) continue;
    if (std::string word = normalizeOpen(*(*file)->openOnComplete); !word.empty()) {
      out.settings.openOnComplete = word;
      out.source = *path;
    }
  }
  for (const auto* file : {&machine, &user}) {
    if (!*file) continue;
    if ((*file)->logLevel) {
      if (std::string level = base::toLower(base::trimSpace(*(*file)->logLevel)); !level.empty()) {
        out.settings.logLevel = level;
      }
    }
    if ((*file)->promptForFilename) out.settings.promptForFilename = (*file)->promptForFilename;
  }
  if (auto prompt = parseBool(platform::getEnv("QUIRA_PROMPT_FOR_FILENAME"))) out.settings.promptForFilename = prompt;
  if (std::string word = normalizeOpen(platform::getEnv("QUIRA_OPEN_ON_COMPLETE")); !word.empty()) {
    out.settings.openOnComplete = word;
    out.source = "env QUIRA_OPEN_ON_COMPLETE";
  }
  return out;
}

base::Error setKey(const std::string& path, const std::string& key, const nlohmann::json& value) {
  if (path.empty()) {
    auto home = folders::homeFolder();
    return home ? base::Error("no settings file named") : home.error();
  }
  nlohmann::json map = nlohmann::json::object();
  if (auto text = platform::readFile(path)) {
    auto doc = nlohmann::json::parse(jsonSource(*text), nullptr, false);
    if (!doc.is_discarded() && doc.is_object()) map = std::move(doc);
  }
  map[key] = value;
  if (base::Error e = platform::mkdirAll(base::dirName(path), 0700)) return e;
  return platform::replaceFile(path, base::jsonText(map, "  ") + "\n", 0600);
}

base::Error setOpenOnComplete(const std::string& path, const std::string& word) {
  const std::string normal = normalizeOpen(word);
  if (normal.empty()) return base::errorf("openOnComplete must be folder, pdf or none (got {})", base::quote(word));
  return setKey(path, "openOnComplete", normal);
}

base::Error setPromptForFilename(const std::string& path, const std::string& word) {
  const auto value = parseBool(word);
  if (!value) return base::errorf("promptForFilename must be true or false (got {})", base::quote(word));
  return setKey(path, "promptForFilename", *value);
}

std::string lastSaveDir() {
  auto doc = readObject(statePath());
  if (!doc) return "";
  // Read like a one-field record: exact or case-insensitive key, a text value.
  std::string dir;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    if (!sameIgnoringCase(it.key(), "lastSaveDir") || it.value().is_null()) continue;
    if (!it.value().is_string()) return "";
    dir = it.value().get<std::string>();
  }
  if (dir.empty()) return "";
  auto st = platform::fileStatus(dir);
  return st && st->isDir ? dir : "";
}

void setLastSaveDir(const std::string& dir) { (void)setKey(statePath(), "lastSaveDir", dir); }

}  // namespace settings
