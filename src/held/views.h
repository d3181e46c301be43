// Views of the held jobs: the tray snapshot, the queue document (JSON), the queue page
// (HTML), the helper probe and the hooks the print helper's HTTP server calls.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "held/helper_addr.h"
#include "held/store.h"

namespace held {

inline constexpr const char* kEvidenceNote =
    "Only a final receipt is evidence \u2014 hold ids are local queue handles, not proof.";
inline constexpr const char* kPendingReceipt = "Pending receipt";

struct TraySnap {
  std::string headline;
  std::string detail;
  long long held = 0;
  bool keyOk = false;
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
std::string encodeTraySnapJSON(const TraySnap& s);
base::Result<std::string> encodeHeldJSON(const std::vector<HeldJob>& jobs, const TraySnap& s);
std::string renderHeldHTML(const std::vector<HeldJob>& jobs, const TraySnap& s);
std::string htmlEsc(const std::string& s);

// GET http://ADDR/ within 400 ms, loopback only; yes when the helper's health page answers.
bool probeHelper(const std::string& addr);
// The host before the last ":" (brackets removed) is exactly 127.0.0.1, localhost or ::1,
// and the address holds no "@", "/", "?" or "#".
bool isLoopbackAddr(const std::string& addr);

// Extra lines for the helper's plain-text health page.
std::string helperExtraHealth();

// What the helper's HTTP server hands the hooks, and what they answer.
struct HTTPRequest {
  std::string method;
  std::string host;  // the Host header
};
struct HTTPReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
HTTPReply handleQueueHTTP(const HTTPRequest& req);
HTTPReply handleStatusHTTP(const HTTPRequest& req);

// Opens the live queue page, or a temporary copy of it when the helper is down.
base::Error openTrayQueue(const TraySnap& s);

// Inside a running helper: the body extended by " · " and the queue URL (once).
std::string notifyQueueHint(const std::string& body);

}  // namespace held
