// The origins of the remote parties: built-in values, each replaceable at run time by
// an environment variable of the same name (trailing "/" removed; empty means built-in).
#pragma once

#include <string>

namespace origins {

std::string zapierBase();    // QUIRA_ZAPIER_BASE: key-channel service
std::string apiBase();       // QUIRA_API_BASE: account-channel service
std::string explorerBase();  // QUIRA_EXPLORER_BASE: public explorer
// The built-in portal origin; the portal API base of the portal client also follows
// QUIRA_PORTAL_BASE, but the portal page address never does.
std::string builtinPortalOrigin();
// The portal page address: the built-in portal origin followed by "/portal/".
std::string portalPageURL();

}  // namespace origins
