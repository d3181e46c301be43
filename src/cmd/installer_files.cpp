/*
 * Turns installer-supplied bytes into UTF-8 text, reads an account request from that text, and
 * writes INI result files. decodeText removes a UTF-8 mark or converts UTF-16 LE through
 * fromUTF16LE. parseAccountRequest picks fromJSON or fromLines by the first non-blank character.
 * Both parsers map keys through field, so either form fills the same AccountRequest members.
 * writeINI passes each value through iniValue before the file is replaced.
 */
#include "cmd/installer_files.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "platform/dirs.h"
#include "platform/fs.h"

namespace cmd {

namespace {

// Pairs the bytes little-endian into 16-bit units, then turns the units into code points; for
// example, bytes 41 00 give unit 0x0041, "A". A trailing odd byte is skipped because the loop
// needs i + 1 in range.
std::string fromUTF16LE(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::string out;
  // Surrogate pairs combine; a lone surrogate becomes U+FFFD.
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    const bool high = u >= 0xD800 && u < 0xDC00;
    // Worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i consumes the low
    // unit so it is not decoded twice.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      base::appendRune(out, 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else {
      base::appendRune(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  return out;
}

// The request field a key names (already lower-cased), or null.
std::string* field(AccountRequest& r, const std::string& key) {
  if (key == "name") return &r.name;
  if (key == "email") return &r.email;
  if (key == "password") return &r.password;
  if (key == "confirm") return &r.confirm;
  if (key == "totp") return &r.totp;
  if (key == "code") return &r.code;
  if (key == "pendingid") return &r.pendingId;
  return nullptr;
}

// Parsing runs without exceptions, so malformed text comes back as a discarded value. Keys are
// lower-cased, so "Email" fills email. Unknown keys and null values are skipped. A known key
// holding a non-string, such as a number, fails the whole request. When the same key appears in
// different case, the later one in document order wins.
base::Result<AccountRequest> fromJSON(const std::string& text) {
  const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return base::Error("bad request");
  AccountRequest r;
  for (const auto& [key, value] : doc.items()) {
    std::string* target = field(r, base::toLower(key));
    if (!target || value.is_null()) continue;
    if (!value.is_string()) return base::Error("bad request");
    *target = value.get<std::string>();
  }
  return r;
}

// CRLF pairs collapse to LF first, so values keep no trailing CR; a lone CR stays. Only the first
// "=" splits a line, so values may contain "=". Lines without "=" are ignored, and values keep
// their spaces: "Password = x" gives " x".
AccountRequest fromLines(const std::string& text) {
  AccountRequest r;
  std::string normal;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normal += text[i];
  }
  for (const std::string& line : base::split(normal, "\n")) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (std::string* target = field(r, base::toLower(base::trimSpace(line.substr(0, eq))))) {
      *target = line.substr(eq + 1);
    }
  }
  return r;
}

// Keeps every value on its own line with a single separator: "a=b\nc" becomes "a:b c".
std::string iniValue(const std::string& v) {
  std::string out = v;
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
    if (c == '=') c = ':';
  }
  return out;
}

}  // namespace

// Only the FF FE mark selects UTF-16; unmarked or big-endian UTF-16 passes through as raw bytes.
std::string decodeText(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return fromUTF16LE(std::string_view(bytes).substr(2));
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return bytes;
}

base::Result<std::string> readTextFile(const std::string& path) {
  auto bytes = platform::readFile(path);
  if (!bytes) return bytes.error();
  return decodeText(*bytes);
}

// Leading whitespace is ignored when detecting JSON. Only the JSON form can fail; the line form
// always yields a request, possibly empty.
base::Result<AccountRequest> parseAccountRequest(const std::string& text) {
  if (base::hasPrefix(base::trimSpace(text), "{")) return fromJSON(text);
  return fromLines(text);
}

// Pairs are written in vector order. Only values are altered; the section and keys are written as
// given.
base::Error writeINI(const std::string& path, const std::string& section, const INIPairs& pairs) {
  std::string text = "[" + section + "]\r\n";
  for (const auto& [key, value] : pairs) text += key + "=" + iniValue(value) + "\r\n";
  return platform::replaceFile(path, text, 0600);
}

}  // namespace cmd
