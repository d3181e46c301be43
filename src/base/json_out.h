// JSON text with the escaping the program's files and pages promise: "<", ">", "&",
// U+2028 and U+2029 escaped (so the text is safe inside HTML), invalid UTF-8 bytes as
// \ufffd, other non-ASCII text as it is. nlohmann::json holds the document; `json` writes
// object keys sorted, `ordered_json` in insertion order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace base {

// The quoted, escaped JSON form of one text.
std::string jsonQuote(std::string_view s);

// Compact when indent is empty; otherwise one member per line, `indent` per level, ": "
// after keys, "{}" and "[]" for empty containers.
std::string jsonText(const nlohmann::json& value, const std::string& indent = "");
std::string jsonText(const nlohmann::ordered_json& value, const std::string& indent = "");

}  // namespace base
