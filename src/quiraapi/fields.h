// Reading the service's replies: they are decoded as a JSON object, and only JSON strings
// count as texts, whatever else a field holds.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quiraapi {

using nlohmann::json;

// The body as a JSON object; anything else (invalid JSON, an array, null) is an empty object.
json decodeObject(std::string_view body);

// The member, or JSON null when `obj` is not an object or lacks it.
const json& field(const json& obj, const std::string& key);

// The value when it is a JSON string, else the empty text.
std::string str(const json& v);
inline std::string str(const json& obj, const std::string& key) { return str(field(obj, key)); }

std::string firstNonEmpty(std::initializer_list<std::string> texts);

// true; a string other than "", "false" and "0" (compared exactly); nothing else.
bool truthy(const json& v);

// The elements of an array, or an empty array for any other value.
const json& asSlice(const json& v);

// At most the first 400 bytes, followed by "…" when anything was cut.
std::string truncate(std::string_view body);

// The three receipt facts of one reply object, each possibly empty.
struct ReceiptFacts {
  std::string receiptID;
  std::string createdAt;
  std::string merkle;
};
ReceiptFacts extractQuiraReceipt(const json& obj);

}  // namespace quiraapi
