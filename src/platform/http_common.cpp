#include "base/text.h"
#include "platform/http.h"

namespace platform {

// Names are lowercased on both sides and compared in header order, so a repeated header yields its
// first value, and an empty value looks like an absent header.
std::string HttpResponse::header(const std::string& name) const {
  const std::string want = base::asciiLower(name);
  for (const auto& [k, v] : headers) {
    if (base::asciiLower(k) == want) return v;
  }
  return "";
}

}  // namespace platform
