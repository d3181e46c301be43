/*
 * Routes requests and fills an exchange's answer. add stores each pattern with any trailing
 * '{...}' cut off. dispatch walks the routes in the order added, so the first route matching both
 * path and method wins. A path matched under another method is remembered, so a wrong method gets
 * 405 rather than 404.
 */
#include "router.h"

#include <cctype>

#include "base/json_out.h"
#include "base/text.h"

namespace sandbox {

std::string Exchange::header(std::string_view name) const {
  auto it = req.find(boost::beast::string_view(name.data(), name.size()));
  // A missing header and an empty one both give ''.
  return it == req.end() ? "" : std::string(it->value());
}

void Exchange::json(int s, const nlohmann::ordered_json& value) {
  status = s;
  contentType = "application/json";
  body = base::jsonText(value);
}

void Exchange::error(int s, const std::string& message) { json(s, {{"error", message}}); }

void Router::add(std::string method, std::string pattern, Handler handler) {
  const size_t brace = pattern.find('{');
  const bool hasParam = brace != std::string::npos;
  if (hasParam) pattern.resize(brace);
  routes_.push_back({std::move(method), std::move(pattern), hasParam, handler});
}

void Router::dispatch(Exchange& ex) const {
  bool pathKnown = false;
  for (const Route& r : routes_) {
    std::string param;
    if (r.hasParam) {
      // A parameter route needs at least one character after its prefix, so a bare
      // '/sandbox/mail/' gets 404.
      if (!base::hasPrefix(ex.path, r.prefix) || ex.path.size() == r.prefix.size()) continue;
      param = ex.path.substr(r.prefix.size());
    } else if (ex.path != r.prefix) {
      continue;
    }
    pathKnown = true;
    if (std::string(ex.req.method_string()) != r.method) continue;
    ex.param = std::move(param);
    r.handler(ex);
    return;
  }
  if (pathKnown) {
    ex.error(405, "method not allowed");
  } else {
    ex.error(404, "no such endpoint: " + ex.path);
  }
}

bool isSHA256Hex(const std::string& s) {
  if (s.size() != 64) return false;
  for (char ch : s) {
    // Upper- and lower-case hex digits are both accepted.
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

}  // namespace sandbox
