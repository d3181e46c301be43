// The files the Windows installer exchanges with the program: a request file (JSON or
// KEY=VALUE lines, UTF-8 or UTF-16) and a small INI result file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace cmd {

// A file's text as UTF-8: UTF-16 LE after the bytes FF FE (a last odd byte dropped,
// surrogate pairs combined), UTF-8 after EF BB BF with those bytes removed, else as it is.
base::Result<std::string> readTextFile(const std::string& path);
std::string decodeText(const std::string& bytes);

struct AccountRequest {
  std::string name, email, password, confirm, totp, code, pendingId;
};

// The JSON form (the text begins with "{"; keys matched without regard to case) or the
// line form (KEY=VALUE; the key trimmed and lower-cased, the value as it stands).
base::Result<AccountRequest> parseAccountRequest(const std::string& text);

using INIPairs = std::vector<std::pair<std::string, std::string>>;

// "[SECTION]" and KEY=VALUE lines ended by CRLF; in values CR and LF become blanks and "="
// becomes ":". Replaces the file atomically, owner-only.
base::Error writeINI(const std::string& path, const std::string& section, const INIPairs& pairs);

}  // namespace cmd
