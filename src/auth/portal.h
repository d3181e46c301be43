// The client of the customer portal's JSON API (accounts, e-mailed codes, sign-in, password
// reset, key minting) and the key check against the key-channel service. Plain blocking
// calls without state; nothing here logs, shows or stores a password, code or key.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/result.h"

namespace auth {

inline const base::Error ErrTOTPRequired{"totp_required"};
inline const base::Error ErrResetUnavailable{"password reset isn't available in the app yet"};
inline const base::Error ErrCodeExpired{"that code has expired \u2014 send a new code"};
inline const base::Error ErrCodeInvalid{"that code is not right \u2014 check the email and try again"};
inline const base::Error ErrTooManyAttempts{"too many wrong codes \u2014 send a new code"};

struct PasswordPolicy {
  long long MinLength = 10;
  bool RequireLetter = true;
  bool RequireDigit = true;
  bool RequireSymbol = false;
  bool DisallowEmail = true;

  std::string Describe() const;
  base::Error Check(const std::string& password, const std::string& email) const;
};

struct Capabilities {
  bool InstallAPI = false;
  bool EmailVerification = false;
  PasswordPolicy Policy;
};

// QUIRA_PORTAL_BASE without trailing "/", else the built-in portal origin.
std::string PortalBase();
Capabilities GetCapabilities();

struct Registration {
  std::string PendingID;  // a code was mailed; confirm with InstallVerify
  std::string Key;        // the older route minted a key straight away
};
base::Result<Registration> InstallRegister(const Capabilities& caps, const std::string& name,
                                           const std::string& email, const std::string& password,
                                           const std::string& keyName);
base::Result<std::string> InstallVerify(const std::string& pendingID, const std::string& code,
                                        const std::string& keyName);
base::Error InstallResend(const std::string& pendingID);
base::Result<std::string> InstallLogin(const Capabilities& caps, const std::string& email,
                                       const std::string& password, const std::string& totpCode,
                                       const std::string& keyName);
base::Result<std::string> PortalMintKey(bool signup, const std::string& name, const std::string& email,
                                        const std::string& password, const std::string& totpCode,
                                        const std::string& keyName);
base::Error PasswordForgot(const std::string& email);
// The new key, or the empty text when the reset succeeded without one.
base::Result<std::string> PasswordReset(const std::string& email, const std::string& code,
                                        const std::string& newPassword, const std::string& keyName);

struct KeyCheck {
  std::string State;  // valid, invalid, unknown, unreachable, badformat
  std::string Detail;
};
// Sends the key only over https, or plain http to a loopback host; any other base is
// "unreachable" with nothing sent. A redirect to another origin is the answer itself.
KeyCheck ValidateRArezuKey(const std::string& key);

bool ValidEmail(const std::string& text);

// One POST to the portal API: the answer's object (empty when it is not one), its status
// (0 without an answer) and the error for a failure.
struct PortalAnswer {
  nlohmann::json Object = nlohmann::json::object();
  int Status = 0;
  base::Error Err;
};
PortalAnswer portalPost(const std::string& path, const std::string& session, const nlohmann::ordered_json& request);

// The first JSON value of a body (at most 1 MiB).
base::Result<nlohmann::json> decodeJSON(const std::string& body);

}  // namespace auth
