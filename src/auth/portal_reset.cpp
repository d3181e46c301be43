// Password reset: a code mailed to the address, then a new password (and possibly a new key).
#include "auth/credentials.h"
#include "auth/portal.h"
#include "base/text.h"

namespace auth {

namespace {

// These statuses count as the portal having no usable reset: unauthorised, not found, method not
// allowed, or any server error. Callers turn each one into kErrResetUnavailable.
bool meansNoReset(int status) { return status == 401 || status == 404 || status == 405 || status >= 500; }

std::string errorCode(const PortalAnswer& a) {
  auto it = a.object.find("error");
  return (it != a.object.end() && it->is_string()) ? it->get<std::string>() : "";
}

}  // namespace

base::Error passwordForgot(const std::string& email) {
  PortalAnswer a = portalPost("/password/forgot", "", {{"email", base::trimSpace(email)}});
  if (!a.err) return {};
  // Status 0 means there was no HTTP answer (a transport failure or a refused base), so the raw
  // error is returned.
  if (a.status == 0) return a.err;
  if (meansNoReset(a.status)) return kErrResetUnavailable;
  if (a.status == 429) return base::Error("too many requests \u2014 wait a few minutes and try again");
  // The portal's own error code becomes the message. The generic "HTTP N: body" text is used only
  // without one.
  if (std::string code = errorCode(a); !code.empty()) return base::Error(code);
  return a.err;
}

base::Result<std::string> passwordReset(const std::string& email, const std::string& code,
                                        const std::string& newPassword, const std::string& keyName) {
  nlohmann::ordered_json body{
      {"email", base::trimSpace(email)}, {"code", base::trimSpace(code)}, {"password", newPassword}};
  if (!keyName.empty()) body["tokenName"] = keyName;
  PortalAnswer a = portalPost("/password/reset", "", body);
  if (a.err) {
    if (a.status == 0) return a.err;
    if (meansNoReset(a.status)) return kErrResetUnavailable;
    const std::string c = errorCode(a);
    if (c.empty()) return a.err;
    // Known codes map to sentinels that callers can match with base::is. They are checked before
    // 429, so a 429 that carries a known code keeps its specific message.
    if (c == "code_expired") return kErrCodeExpired;
    if (c == "invalid_code") return kErrCodeInvalid;
    if (c == "too_many_attempts") return kErrTooManyAttempts;
    if (a.status == 429) return base::Error("too many attempts \u2014 wait a few minutes and try again");
    return base::Error(c);
  }
  auto it = a.object.find("token");
  if (it != a.object.end() && it->is_string() && isSigningKey(it->get<std::string>())) return it->get<std::string>();
  // A success without a valid signing key gives the empty text: the password changed but no key
  // was minted.
  return std::string();
}

}  // namespace auth
