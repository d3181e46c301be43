/*
 * Reads, sets and lists the process environment through the C library. A missing variable is
 * nullopt from lookupEnv, while getEnv reads it as empty.
 */
#include "platform/env.h"

#include <cstdlib>

extern char** environ;

namespace platform {

std::optional<std::string> lookupEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string getEnv(const std::string& name) { return lookupEnv(name).value_or(""); }

// An absent value removes the variable; the 1 given to setenv replaces an existing value.
void setEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::vector<std::string> environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace platform
