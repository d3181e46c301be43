/*
 * Writes JSON text from nlohmann documents with its own string escaping. jsonQuote walks the text
 * one UTF-8 sequence at a time through decodeRune, escaping quotes, backslashes, controls and the
 * HTML-sensitive characters, and copies every other valid sequence byte for byte. The template
 * write recurses through objects and arrays, growing the prefix by one indent per level, and hands
 * only numbers, booleans and null to the library's dump. Both jsonText overloads share it, so key
 * order is whatever the container iterates.
 */
#include "base/json_out.h"

#include <fmt/format.h>

#include "base/text.h"

namespace base {

std::string jsonQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    if (!r.valid) {
      out += "\\ufffd";
      i += 1;
      continue;
    }
    switch (r.cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default:
        if (r.cp < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.cp));
        } else {
          out.append(s.substr(i, r.len));
        }
    }
    i += r.len;
  }
  out += '"';
  return out;
}

namespace {

template <class Json>
void write(std::string& out, const Json& v, const std::string& indent, const std::string& prefix) {
  const bool pretty = !indent.empty();
  // inner is the prefix of this container's members and the prefix nested values receive, so with
  // indent "  " a member two levels deep starts with four spaces.
  const std::string inner = prefix + indent;
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (pretty) out += "\n" + inner;
        out += jsonQuote(it.key());
        out += pretty ? ": " : ":";
        write(out, it.value(), indent, inner);
      }
      if (pretty) out += "\n" + prefix;
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (pretty) out += "\n" + inner;
        write(out, item, indent, inner);
      }
      if (pretty) out += "\n" + prefix;
      out += ']';
      return;
    }
    // Strings go through jsonQuote instead of dump so they get the same HTML-safe escapes as keys.
    case nlohmann::json::value_t::string: out += jsonQuote(v.template get_ref<const std::string&>()); return;
    default:  // numbers, booleans, null
      out += v.dump();
      return;
  }
}

}  // namespace

std::string jsonText(const nlohmann::json& value, const std::string& indent) {
  std::string out;
  write(out, value, indent, "");
  return out;
}

std::string jsonText(const nlohmann::ordered_json& value, const std::string& indent) {
  std::string out;
  write(out, value, indent, "");
  return out;
}

}  // namespace base
