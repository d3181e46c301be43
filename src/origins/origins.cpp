/*
 * Each service origin comes from its environment variable with trailing slashes stripped, falling
 * back to the built-in value when nothing is left.
 */
#include "origins/origins.h"

#include "origins/builtin.h"
#include "platform/env.h"

namespace origins {

namespace {

std::string fromEnv(const char* name, const char* builtin) {
  std::string v = platform::getEnv(name);
  while (!v.empty() && v.back() == '/') v.pop_back();
  return v.empty() ? builtin : v;
}

}  // namespace

std::string zapierBase() { return fromEnv("QUIRA_ZAPIER_BASE", builtin::kZapierBase); }
std::string apiBase() { return fromEnv("QUIRA_API_BASE", builtin::kAPIBase); }
std::string explorerBase() { return fromEnv("QUIRA_EXPLORER_BASE", builtin::kExplorerBase); }
// Unlike the three above, these two never consult the environment.
std::string builtinPortalOrigin() { return builtin::kPortalBase; }
std::string portalPageURL() { return std::string(builtin::kPortalBase) + "/portal/"; }

}  // namespace origins
