// The user's preferences (what to open after a stamp, the log level, whether each print
// asks for a file name) from an all-users file, a per-user file and the environment, and
// one piece of per-user state: the last folder chosen in the Save As prompt.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error.h"

namespace settings {

struct Settings {
  std::string openOnComplete = "folder";  // "folder", "pdf" or "none" once loaded
  std::string logLevel;                   // trimmed and lower-cased once loaded
  std::optional<bool> promptForFilename;  // absent is distinct from no
};

struct Loaded {
  Settings settings;
  std::string source;  // where openOnComplete came from: "default", a file path, or the env
};

// Built-in defaults, then the machine file, the user file, the environment. Never fails.
Loaded load();

// Rewrites the JSON object in `path` with key set to value; other keys are kept (invalid
// UTF-8 in them becomes U+FFFD). Written owner-only to a temporary file beside path that
// then replaces it.
base::Error setKey(const std::string& path, const std::string& key, const nlohmann::json& value);
base::Error setOpenOnComplete(const std::string& path, const std::string& word);
base::Error setPromptForFilename(const std::string& path, const std::string& word);

// The remembered Save As folder when it still exists, else the empty text.
std::string lastSaveDir();
void setLastSaveDir(const std::string& dir);

// promptForFilename when present, yes when absent.
bool prompt(const Settings& s);

// "folder", "pdf", "none", or the empty text for an invalid word.
std::string normalizeOpen(const std::string& word);
// 1/on/yes/true and 0/no/off/false (trimmed, any case); nothing when invalid.
std::optional<bool> parseBool(const std::string& word);

}  // namespace settings
