// The state every view of the held jobs starts from: how many jobs are held, whether the
// signing key loads, whether the helper answers, and the texts made of these.
#pragma once

#include <string>

namespace held {

inline constexpr const char* kEvidenceNote =
    "Only a final receipt is evidence \u2014 hold ids are local queue handles, not proof.";

struct TraySnap {
  std::string headline;
  std::string detail;
  long long held = 0;
  bool keyOk = false;
  bool keyRefused = false;  // the service refused the key that loads at its last use
  bool helperUp = false;
  std::string addr;
  std::string queueUrl;
  std::string health;
  std::string version;
  std::string folder;
  std::string note;
};

// The snapshot for a helper at `addr` (empty: the helper address, QUIRA_IPP_ADDR, the default).
TraySnap traySnapshot(const std::string& addr);

// The snapshot the helper's own pages show: it is up by definition, so nothing is probed;
// `host` (the request's Host header) names it when the helper address is not set.
TraySnap helperSnapshot(long long held, const std::string& host);

// Whether the user's signing key loads now.
bool signingKeyLoads();

}  // namespace held
