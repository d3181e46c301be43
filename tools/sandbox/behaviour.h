// How the sandbox misbehaves on purpose: a behaviour is chosen by the credential a request
// carries (signing key or account token), so one running sandbox can serve a well-behaved
// client and a rejected one side by side.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "base/result.h"

namespace sandbox {

enum class JobEnd { kComplete, kFail, kStuck };

struct Behaviour {
  int status = 0;                      // answer this status (with a JSON error) instead of serving; 0 serves
  bool html = false;                   // refusals come as an HTML error page (status 502 unless given)
  bool malformed = false;              // successful answers are cut short, so they are not JSON
  std::chrono::milliseconds delay{0};  // wait this long before answering
  bool badPDF = false;                 // the key channel's "pdfBase64" is not Base64
  bool wrongDigest = false;            // the key channel's answer names another document's digest
  JobEnd job = JobEnd::kComplete;      // how account-channel jobs end
};

// Comma-separated words, for example "401", "delay=2s,malformed", "html", "jobfail".
base::Result<Behaviour> parseBehaviour(const std::string& words);

// The behaviour per credential, and the one for every other credential ("*").
struct Rules {
  std::map<std::string, Behaviour> byCredential;
  Behaviour others;

  // Adds "CREDENTIAL=WORDS" or "*=WORDS".
  base::Error add(const std::string& rule);
  const Behaviour& forCredential(const std::string& credential) const;
};

// The words and what they do, for the usage text.
std::string behaviourHelp();

}  // namespace sandbox
