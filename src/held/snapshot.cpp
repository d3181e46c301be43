/*
 * Builds the TraySnap that the tray, JSON and page views read. traySnapshot lists the folder and
 * probes the helper; helperSnapshot takes the count from its caller and treats the helper as up.
 */
#include "held/snapshot.h"

#include "auth/credentials.h"
#include "base/version.h"
#include "held/helper_addr.h"
#include "held/probe.h"
#include "held/store.h"
#include "printer/address.h"
#include "statustext/statustext.h"

namespace held {

namespace {

// The caller's address comes first, then helperAddr(), then configuredHelperAddr(); the first one
// that is not empty is used.
std::string resolveAddr(const std::string& given) {
  if (!given.empty()) return given;
  if (std::string a = helperAddr(); !a.empty()) return a;
  return configuredHelperAddr();
}

}  // namespace

bool signingKeyLoads() { return auth::loadRArezuToken().ok(); }

TraySnap helperSnapshot(long long held, const std::string& host) {
  TraySnap s;
  s.held = held;
  s.keyOk = signingKeyLoads();
  s.helperUp = true;
  // The helper's own address wins over the request's Host header, which is used only when
  // helperAddr() is empty.
  s.addr = helperAddr().empty() ? host : helperAddr();
  if (!s.addr.empty()) s.queueUrl = printer::queueUrl(s.addr);
  s.health = "http://" + s.addr + "/";
  s.folder = heldJobsDir();
  s.version = base::kVersion;
  s.note = kEvidenceNote;
  s.headline = (held == 0 && s.keyOk) ? statustext::kPrinterReady : statustext::kSignInToFinish;
  s.detail = statustext::trayDetail(held, s.keyOk, true);
  return s;
}

TraySnap traySnapshot(const std::string& given) {
  const std::string addr = resolveAddr(given);
  TraySnap s;
  s.held = static_cast<long long>(listHeld().size());
  s.keyOk = signingKeyLoads();
  s.keyRefused = auth::keyRefusedAtLastUse();
  s.helperUp = probeHelper(addr);
  s.addr = addr;
  s.folder = heldJobsDir();
  s.version = base::kVersion;
  s.note = kEvidenceNote;
  // The live URLs are set only after a successful probe, so the JSON omits them when the helper is
  // down.
  if (s.helperUp) {
    s.queueUrl = printer::queueUrl(addr);
    s.health = "http://" + addr + "/";
  }
  // Held jobs or a failing key outrank the helper's state: with 0 held, a key that loads and no
  // helper, the headline is "Helper not running".
  if (s.held > 0 || !s.keyOk) {
    s.headline = statustext::kSignInToFinish;
  } else if (s.helperUp) {
    s.headline = statustext::kPrinterReady;
  } else {
    s.headline = "Helper not running";
  }
  s.detail = statustext::trayDetail(s.held, s.keyOk, s.helperUp);
  return s;
}

}  // namespace held
