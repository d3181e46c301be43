// The client of the customer portal's JSON API (accounts, e-mailed codes, sign-in, password
// reset, key minting) and the key check against the key-channel service. Plain blocking
// calls without state; nothing here logs, shows or stores a password, code or key.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "base/result.h"

namespace auth {

inline const base::Error kErrTotpRequired{"totp_required"};
inline const base::Error kErrResetUnavailable{"password reset isn't available in the app yet"};
inline const base::Error kErrCodeExpired{"that code has expired \u2014 send a new code"};
inline const base::Error kErrCodeInvalid{"that code is not right \u2014 check the email and try again"};
inline const base::Error kErrTooManyAttempts{"too many wrong codes \u2014 send a new code"};

struct PasswordPolicy {
  long long minLength = 10;
  bool requireLetter = true;
  bool requireDigit = true;
  bool requireSymbol = false;
  bool disallowEmail = true;

  std::string describe() const;
  base::Error check(const std::string& password, const std::string& email) const;
};

struct Capabilities {
  bool installApi = false;
  bool emailVerification = false;
  PasswordPolicy policy;
};

// QUIRA_PORTAL_BASE without trailing "/", else the built-in portal origin.
std::string portalBase();
Capabilities getCapabilities();

struct Registration {
  std::string pendingId;  // a code was mailed; confirm with installVerify
  std::string key;        // the older route minted a key straight away
};
base::Result<Registration> installRegister(const Capabilities& caps, const std::string& name, const std::string& email,
                                           const std::string& password, const std::string& keyName);
base::Result<std::string> installVerify(const std::string& pendingID, const std::string& code,
                                        const std::string& keyName);
base::Error installResend(const std::string& pendingID);
base::Result<std::string> installLogin(const Capabilities& caps, const std::string& email, const std::string& password,
                                       const std::string& totpCode, const std::string& keyName);
base::Result<std::string> portalMintKey(bool signup, const std::string& name, const std::string& email,
                                        const std::string& password, const std::string& totpCode,
                                        const std::string& keyName);
base::Error passwordForgot(const std::string& email);
// The new key, or the empty text when the reset succeeded without one.
base::Result<std::string> passwordReset(const std::string& email, const std::string& code,
                                        const std::string& newPassword, const std::string& keyName);

struct KeyCheck {
  std::string state;  // valid, invalid, unknown, unreachable, badformat
  std::string detail;
};
// Sends the key only over https, or plain http to a loopback host; any other base is
// "unreachable" with nothing sent. A redirect to another origin is the answer itself.
KeyCheck validateRArezuKey(const std::string& key);

bool validEmail(const std::string& text);

// The sign-up form's rule, checked before anything is sent, in the order the form asks: a
// name, a valid email, the password typed twice alike, then the policy. Each form says
// the first problem in its own words.
enum class SignUpProblem { kNone, kNoName, kBadEmail, kPasswordsDiffer, kPolicy };
struct SignUpCheck {
  SignUpProblem problem = SignUpProblem::kNone;
  base::Error policyError;  // what the policy found, with kPolicy
};
// NAME and EMAIL as the form holds them once trimmed.
SignUpCheck checkSignUp(const PasswordPolicy& policy, const std::string& name, const std::string& email,
                        const std::string& password, const std::string& confirm);

// One POST to the portal API: the answer's object (empty when it is not one), its status
// (0 without an answer) and the error for a failure.
struct PortalAnswer {
  nlohmann::json object = nlohmann::json::object();
  int status = 0;
  base::Error err;
};
PortalAnswer portalPost(const std::string& path, const std::string& session, const nlohmann::ordered_json& request);

// The first JSON value of a body (at most 1 MiB).
base::Result<nlohmann::json> decodeJSON(const std::string& body);

}  // namespace auth
